// The advance of a readout's caption without shaping it. The readouts change
// their captions many times a second, and a label learns each caption's width for
// its auto size; shaping a new caption only for that is most of what the change
// costs. Their captions are made of a few characters (digits, hex letters, ", ",
// '-' and "No signal!"), so the label keeps what shaping gave for each of those
// characters alone and for each pair of them (the font's kerning), and adds them
// up. The sum is in the shaper's own 1/64-pixel units, so it rounds as the shaped
// line's advance does, to the pixel.
#pragma once

#include <QFont>
#include <QStringView>

#include <array>
#include <climits>
#include <optional>

class QPaintDevice;
class QTextLayout;

namespace forms_qt {

// text as one unwrapped line at the top left, trailing spaces included, the way a
// label lays out its caption.
void LayOutLine(QTextLayout& layout);

// The advance of text shaped in font on device, in 1/64 pixels.
int ShapedAdvance(const QString& text, const QFont& font, QPaintDevice* device);

class CaptionWidths {
  public:
    // device: what the label paints on, which decides the font's metrics with it.
    CaptionWidths(const QFont& font, QPaintDevice* device) : font_(font), device_(device) {}

    // The caption's advance in 1/64 pixels as ShapedAdvance gives it, or nothing
    // when the caption must be shaped: a character outside the kept ones, or a
    // font whose shaping the sums did not match.
    std::optional<int> Advance(QStringView caption);

  private:
    static constexpr char Kept[] = "0123456789ABCDEF, -Nosignal!";
    static constexpr int KeptCount = sizeof(Kept) - 1;
    static constexpr int PairCount = KeptCount * KeptCount;
    static constexpr int Unknown = INT_MIN;
    // Each kept character's place among them; -1 for any other below 128.
    static const std::array<signed char, 128> Places;

    int CharAdvance(int place);
    int PairAdjustment(int first, int second);

    QFont font_;
    QPaintDevice* device_;
    // Learnt as captions come: a readout meets few of the pairs.
    std::array<int, KeptCount> advances_ = Filled<KeptCount>();
    std::array<int, PairCount> pairs_ = Filled<PairCount>();
    // A font that shapes its characters in a context wider than a pair (a
    // ligature, a contextual alternate, contextual kerning) would break the sums:
    // the first sums are checked against shaping, and one that differs sends the
    // font back to shaping for good.
    int toCheck_ = 16;
    bool exact_ = true;

    template <std::size_t N> static constexpr std::array<int, N> Filled() {
        std::array<int, N> values{};
        values.fill(Unknown);
        return values;
    }
};

} // namespace forms_qt
