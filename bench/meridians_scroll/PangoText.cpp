/*
 * Turns marked text into Pango layouts, measures them and paints them with cairo. Callers build a
 * layout, or first search for a size whose line fits a width, then read its extents or hand it to
 * the drawing call. Lengths cross this interface as doubles and are converted to and from Pango's
 * integer units of 1/PANGO_SCALE here. The measuring and drawing functions keep no state; the
 * shared Pango context is needed just for building layouts.
 */
#include "bench/meridians_scroll/PangoText.h"

#include <algorithm>
#include <cmath>

namespace meridians_bench {

namespace {

// The caller frees the result. Pango takes sizes as integers, so 12.5 points become 12800 units
// and any finer fraction is cut off.
PangoFontDescription* describe(double size, PangoWeight weight, PangoVariant variant) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, "DejaVu Sans");
    pango_font_description_set_weight(d, weight);
    pango_font_description_set_size(d, int(size * PANGO_SCALE));
    if (variant != PANGO_VARIANT_NORMAL)
        pango_font_description_set_variant(d, variant);
    return d;
}

} // namespace

PangoLayout* PangoText::layout(const MarkedText& text, double size, PangoWeight weight,
                               double wrapWidth) const {
    PangoLayout* layout = pango_layout_new(context_);
    PangoFontDescription* plain = describe(size, weight, PANGO_VARIANT_NORMAL);
    pango_layout_set_font_description(layout, plain);
    pango_font_description_free(plain);
    pango_layout_set_text(layout, text.text.c_str(), int(text.text.size()));
    if (!text.smallCaps.empty()) {
        PangoAttrList* attrs = pango_attr_list_new();
        // Ranges are byte offsets into the UTF-8 text with the end excluded, so {0, 2} covers the
        // first two bytes. Pango copies the description, hence the free straight after; the list
        // takes over the attribute.
        for (const auto& [start, end] : text.smallCaps) {
            PangoFontDescription* caps = describe(size, weight, PANGO_VARIANT_ALL_SMALL_CAPS);
            PangoAttribute* a = pango_attr_font_desc_new(caps);
            pango_font_description_free(caps);
            a->start_index = guint(start);
            a->end_index = guint(end);
            pango_attr_list_insert(attrs, a);
        }
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    // A width of 0 still counts as a wrap width; a negative one leaves the line unbounded.
    if (wrapWidth >= 0) {
        pango_layout_set_width(layout, int(wrapWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    }
    return layout;
}

double PangoText::fittedSize(const MarkedText& text, double size, PangoWeight weight,
                             double width, double floor) const {
    // From 12 with a floor of 10.25 this tries 12, 11.5, 11 and 10.5, then returns 10.25
    // unmeasured. The test against 0 ends the search when the floor is zero or negative.
    for (double s = size; s >= floor && s > 0; s -= 0.5) {
        PangoLayout* l = layout(text, s, weight);
        const bool fits = PangoText::width(l) <= width;
        g_object_unref(l);
        if (fits)
            return s;
    }
    return std::max(floor, 1.0);
}

double PangoText::width(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return double(logical.width) / PANGO_SCALE;
}

double PangoText::height(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return double(logical.height) / PANGO_SCALE;
}

// Measured from the top of the layout. With one line the loop body never runs and the first
// baseline stands.
double PangoText::lastBaseline(PangoLayout* layout) {
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    int baseline = pango_layout_iter_get_baseline(it);
    while (pango_layout_iter_next_line(it))
        baseline = pango_layout_iter_get_baseline(it);
    pango_layout_iter_free(it);
    return double(baseline) / PANGO_SCALE;
}

void PangoText::drawOnBaseline(cairo_t* cr, PangoLayout* layout, double x, double baseline,
                               Rgb color, double alpha) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, alpha);
    // Cairo places a layout by its top left corner, so the last baseline is subtracted: for a
    // target of 100 and a last baseline of 34 the top goes to 66, and earlier lines stack upwards.
    cairo_move_to(cr, x, baseline - lastBaseline(layout));
    pango_cairo_show_layout(cr, layout);
}

} // namespace meridians_bench
