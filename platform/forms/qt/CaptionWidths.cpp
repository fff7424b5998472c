/*
 * Computes a caption's width in 1/64 pixels by adding cached character advances and pair
 * adjustments instead of shaping the whole text. Advance fills both caches through ShapedAdvance
 * as characters turn up, and compares its sums with a full shaping while toCheck_ lasts. A
 * mismatch clears exact_, and from then on nullopt tells the caller there is no sum to use.
 */
#include "CaptionWidths.h"

#include <QTextLayout>

namespace forms_qt {

namespace {

// Wider than any caption, so that the line never wraps.
constexpr qreal UnboundedWidth = 1e6;

} // namespace

void LayOutLine(QTextLayout& layout) {
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(UnboundedWidth);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

int ShapedAdvance(const QString& text, const QFont& font, QPaintDevice* device) {
    QTextLayout layout(text, font, device);
    LayOutLine(layout);
    // The shaper's advance is a whole number of 1/64 pixels, which a double holds exactly.
    return qRound(layout.lineAt(0).horizontalAdvance() * 64);
}

const std::array<signed char, 128> CaptionWidths::Places = [] {
    std::array<signed char, 128> places{};
    places.fill(-1);
    for (int place = 0; place < KeptCount; ++place)
        places[static_cast<unsigned char>(Kept[place])] = static_cast<signed char>(place);
    return places;
}();

std::optional<int> CaptionWidths::Advance(QStringView caption) {
    if (!exact_ || caption.isEmpty())
        return std::nullopt;
    int sum = 0;
    int previous = -1;
    for (const QChar character : caption) {
        const char16_t code = character.unicode();
        // Codes from 128 up never index the table; one character without a place rejects the whole
        // caption.
        const int place = code < Places.size() ? Places[code] : -1;
        if (place < 0)
            return std::nullopt;
        sum += CharAdvance(place);
        // The first character has no left neighbour, so three characters add three advances and
        // two adjustments.
        if (previous >= 0)
            sum += PairAdjustment(previous, place);
        previous = place;
    }
    if (toCheck_ > 0) {
        --toCheck_;
        if (ShapedAdvance(caption.toString(), font_, device_) != sum) {
            // The width here depends on more than characters and neighbouring pairs, so the sum is
            // not returned.
            exact_ = false;
            return std::nullopt;
        }
    }
    return sum;
}

int CaptionWidths::CharAdvance(int place) {
    int& advance = advances_[place];
    if (advance == Unknown)
        advance = ShapedAdvance(QString(QLatin1Char(Kept[place])), font_, device_);
    return advance;
}

int CaptionWidths::PairAdjustment(int first, int second) {
    int& adjustment = pairs_[first * KeptCount + second];
    if (adjustment == Unknown) {
        const char pair[] = {Kept[first], Kept[second]};
        // A pair 1000 wide whose characters measure 520 and 500 alone stores -20; the reversed
        // pair has its own entry.
        adjustment = ShapedAdvance(QString::fromLatin1(pair, 2), font_, device_) - CharAdvance(first) -
                     CharAdvance(second);
    }
    return adjustment;
}

} // namespace forms_qt
