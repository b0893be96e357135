/*
 * Turns a text run into a pango layout once, measures it, and draws it as often as needed. The
 * constructor copies the run's layout fields, sets up the layout and calls measure();
 * hashOfLayout() and laysOut() let a cache find a layout that fits another run. The constructor,
 * the destructor and draw() hold FontLibrary's pango lock, so their pango work runs on one thread
 * at a time.
 */
#include "platform/ui/TextLayout.h"

#include "platform/ui/FontLibrary.h"

#include <algorithm>
#include <functional>
#include <pango/pangocairo.h>

namespace platform::ui {

namespace {

double points(int pangoUnits) {
    // Pango counts 1024 units to a point: 1536 gives 1.5.
    return static_cast<double>(pangoUnits) / PANGO_SCALE;
}

guint16 channel(double c) {
    // Pango's colour channels have 16 bits: 0.5 gives 32768 and 1 gives 65535. The clamp keeps
    // values out of range from wrapping.
    return static_cast<guint16>(std::clamp(c, 0.0, 1.0) * 65535 + 0.5);
}

void insertAt(PangoAttrList* attrs, PangoAttribute* a, const gfx::TextSpan& span) {
    // Pango's indexes are byte offsets into the UTF-8 text. The list takes ownership of the
    // attribute on insertion, so it is not freed here.
    a->start_index = static_cast<guint>(span.start);
    a->end_index = static_cast<guint>(span.end);
    pango_attr_list_insert(attrs, a);
}

void addSpan(PangoAttrList* attrs, const gfx::TextSpan& span) {
    insertAt(attrs, pango_attr_font_desc_new(FontLibrary::fontDescription(span.fontDescription)),
             span);
    if (!span.fontFeatures.empty())
        insertAt(attrs, pango_attr_font_features_new(span.fontFeatures.c_str()), span);
    // Set even when it is 0, so that a span without spacing overrides the run's own.
    insertAt(attrs,
             pango_attr_letter_spacing_new(static_cast<int>(span.letterSpacing * PANGO_SCALE)),
             span);
    if (span.color) {
        const WUColor& c = *span.color;
        insertAt(attrs,
                 pango_attr_foreground_new(channel(c.red), channel(c.green), channel(c.blue)),
                 span);
        insertAt(attrs, pango_attr_foreground_alpha_new(channel(c.alpha)), span);
    }
}

// What the layout is made from: the run without what only drawing uses.
gfx::TextRun layoutPart(const gfx::TextRun& run) {
    // Runs that differ only in place or base colour can share a layout. Span colours stay, because
    // they become attributes of the layout itself.
    gfx::TextRun part = run;
    part.origin = {};
    part.color = {};
    return part;
}

bool sameLayout(const gfx::TextRun& a, const gfx::TextRun& b) {
    // Any field that affects the layout must be compared here, or a cached layout would be handed
    // out for a run it does not fit. hashOfLayout() may mix in only what is compared here, so that
    // equal runs hash alike.
    return a.text == b.text && a.fontDescription == b.fontDescription &&
           a.fontFeatures == b.fontFeatures && a.letterSpacing == b.letterSpacing &&
           a.width == b.width && a.alignment == b.alignment && a.maxLines == b.maxLines &&
           a.truncateTail == b.truncateTail && a.wrapWords == b.wrapWords &&
           a.lineSpacing == b.lineSpacing && a.spans == b.spans;
}

void mix(size_t& seed, size_t value) {
    // The shifts of the seed make the order of the values count, so the same values in other
    // fields normally hash differently.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T> void mixed(size_t& seed, const T& value) {
    mix(seed, std::hash<T>{}(value));
}

} // namespace

size_t TextLayout::hashOfLayout(const gfx::TextRun& run) {
    size_t seed = 0;
    mixed(seed, run.text);
    mixed(seed, run.fontDescription);
    mixed(seed, run.fontFeatures);
    mixed(seed, run.letterSpacing);
    mixed(seed, run.width);
    mixed(seed, run.alignment);
    mixed(seed, run.maxLines);
    mixed(seed, run.truncateTail);
    mixed(seed, run.wrapWords);
    mixed(seed, run.lineSpacing);
    for (const auto& span : run.spans) {
        mixed(seed, span.start);
        mixed(seed, span.end);
        mixed(seed, span.fontDescription);
        mixed(seed, span.fontFeatures);
        mixed(seed, span.letterSpacing);
        // A span without a colour adds nothing; should that make two hashes meet, laysOut() still
        // tells the runs apart.
        if (span.color) {
            mixed(seed, span.color->red);
            mixed(seed, span.color->green);
            mixed(seed, span.color->blue);
            mixed(seed, span.color->alpha);
        }
    }
    return seed;
}

TextLayout::TextLayout(const gfx::TextRun& run) : run_(layoutPart(run)) {
    const std::lock_guard<std::recursive_mutex> pango(FontLibrary::pangoLock());
    const int maxLines = run.maxLines;
    const bool truncateTail = run.truncateTail;
    PangoContext* context = FontLibrary::createContext();
    layout_ = pango_layout_new(context);
    // The layout keeps its own reference to the context, so this one can go.
    g_object_unref(context);
    pango_layout_set_font_description(layout_, FontLibrary::fontDescription(run.fontDescription));
    pango_layout_set_text(layout_, run.text.c_str(), static_cast<int>(run.text.size()));
    PangoAttrList* attrs = pango_attr_list_new();
    // New attributes cover the whole text by default. These go in first, and the spans added after
    // them override them over their own bytes.
    if (!run.fontFeatures.empty())
        pango_attr_list_insert(attrs, pango_attr_font_features_new(run.fontFeatures.c_str()));
    if (run.letterSpacing != 0)
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(
                                          static_cast<int>(run.letterSpacing * PANGO_SCALE)));
    // Empty, reversed and overlong spans are skipped: in a text of 5 bytes, 2 to 5 is applied and
    // 2 to 6 is not.
    for (const auto& span : run.spans)
        if (span.start < span.end && span.end <= run.text.size())
            addSpan(attrs, span);
    pango_layout_set_attributes(layout_, attrs);
    pango_attr_list_unref(attrs);
    // A negative width means no limit: pango's default stays, and lines break only where the text
    // itself breaks.
    if (run.width >= 0) {
        pango_layout_set_width(layout_, static_cast<int>(run.width * PANGO_SCALE));
        pango_layout_set_wrap(layout_, run.wrapWords ? PANGO_WRAP_WORD : PANGO_WRAP_WORD_CHAR);
    }
    // maxLines takes effect only together with truncateTail and a width, since pango needs a width
    // to ellipsize against.
    if (truncateTail && run.width >= 0 && maxLines > 0) {
        pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
        // A negative height is a line count for pango.
        pango_layout_set_height(layout_, -maxLines);
    }
    if (run.lineSpacing > 0)
        pango_layout_set_spacing(layout_, static_cast<int>(run.lineSpacing * PANGO_SCALE));
    const PangoAlignment alignments[] = {PANGO_ALIGN_LEFT, PANGO_ALIGN_CENTER, PANGO_ALIGN_RIGHT};
    // A value outside 0 to 2, such as 4, falls back to left rather than reading past the array.
    pango_layout_set_alignment(
        layout_, alignments[run.alignment >= 0 && run.alignment <= 2 ? run.alignment : 0]);
    // measure() takes no lock itself, so it has to run while this one is held.
    measure();
}

TextLayout::~TextLayout() {
    const std::lock_guard<std::recursive_mutex> pango(FontLibrary::pangoLock());
    g_object_unref(layout_);
}

bool TextLayout::laysOut(const gfx::TextRun& run) const {
    return sameLayout(run_, run);
}

void TextLayout::measure() {
    PangoRectangle ink;
    PangoRectangle logical;
    pango_layout_get_extents(layout_, &ink, &logical);
    // The logical size covers advances and line heights, for laying out; the ink box covers just
    // what the glyphs paint and may start off the origin.
    size_ = {points(logical.width), points(logical.height)};
    ink_ = makeRect(points(ink.x), points(ink.y), points(ink.width), points(ink.height));
    firstBaseline_ = points(pango_layout_get_baseline(layout_));
    PangoLayoutIter* it = pango_layout_get_iter(layout_);
    // The iterator starts on the first line, so for a single line the loop does not run and both
    // baselines are equal.
    int baseline = pango_layout_iter_get_baseline(it);
    while (pango_layout_iter_next_line(it))
        baseline = pango_layout_iter_get_baseline(it);
    pango_layout_iter_free(it);
    lastBaseline_ = points(baseline);
    const char* text = pango_layout_get_text(layout_);
    for (GSList* l = pango_layout_get_lines_readonly(layout_); l; l = l->next) {
        const auto* line = static_cast<PangoLayoutLine*>(l->data);
        // Start and length count bytes of the layout's text, so a truncated line's entry has no
        // ellipsis character in it.
        lines_.emplace_back(text + line->start_index, static_cast<size_t>(line->length));
    }
    truncated_ = pango_layout_is_ellipsized(layout_);
}

void TextLayout::draw(cairo_t* cr, Point origin) const {
    const std::lock_guard<std::recursive_mutex> pango(FontLibrary::pangoLock());
    cairo_save(cr);
    // Pango takes the current point as the layout's top left corner, not as its baseline.
    cairo_move_to(cr, origin.x, origin.y);
    // Drawn as measured: laying the text out again for the surface's scale would shape it at
    // another size (pango's emulated small caps come out larger) than the label sized it for.
    pango_cairo_show_layout(cr, layout_);
    cairo_restore(cr);
}

} // namespace platform::ui
