#pragma once

#include <string>

// The platform mass formatter's unit codes.
enum JXMassFormatterUnit : int {
    JXMassFormatterUnitGram = 11,
    JXMassFormatterUnitKilogram = 14,
    JXMassFormatterUnitOunce = 1537,
    JXMassFormatterUnitPound = 1538,
    JXMassFormatterUnitStone = 1539,
};

// Mass texts in the current locale. For a person's mass the unit is the region's: pounds in
// the United States, Liberia and Myanmar, stones in the United Kingdom, kilograms elsewhere.
// Otherwise kilograms in metric locales, pounds in the others.
class JXMassFormatter {
public:
    bool isForPersonMassUse() const { return forPersonMass_; }
    void setForPersonMassUse(bool forPersonMass) { forPersonMass_ = forPersonMass; }

    // The unit's short name for the mass, with the unit chosen in *unit when given.
    std::string unitStringFromKilograms(double kilograms, JXMassFormatterUnit* unit) const;

private:
    bool forPersonMass_ = false;
};
