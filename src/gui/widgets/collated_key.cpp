#include "gui/widgets/collated_key.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include "gui/rows/cell_text.h"

namespace mcd::gui {

namespace {

const QCollator& german_collator() {
    // One collator for the window's thread: sort keys are made on it only.
    static const QCollator collator = [] {
        QCollator made{QLocale(QLocale::German, QLocale::Germany)};
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(true);
        made.setIgnorePunctuation(false);
        return made;
    }();
    return collator;
}

}  // namespace

bool CollatedKey::operator<(const CollatedKey& other) const {
    if (number.has_value() != other.number.has_value()) {
        return number.has_value();
    }
    if (number) {
        return *number < *other.number;
    }
    return text->compare(*other.text) < 0;
}

CollatedKey make_collated_key(std::string_view value) {
    CollatedKey key;
    key.number = number_value(value);
    if (!key.number) {
        key.text =
            german_collator().sortKey(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    }
    return key;
}

}  // namespace mcd::gui
