#include "support/Contrast.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvello::testing::Contrast {

namespace {

// A background of one colour covers at least this share of a box around text; less is a gradient.
constexpr double flatShare = 0.3;
// The text is looked for this far in from the box's edge, past the rounded corners of a face that fills the box.
constexpr int insetX = 6;
constexpr int insetY = 3;
// The few pixels that stand out more than the text's ink: strays of a neighbouring surface.
constexpr std::size_t strays = 2;
// Of the background around a text on a gradient, the share that strokes touching it may cover.
constexpr double strokeShare = 0.1;

double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

struct Pixel {
    QPoint at;
    QColor colour;
};

std::vector<Pixel> pixels(const QImage& picture, const QRect& box)
{
    std::vector<Pixel> found;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            found.push_back({QPoint(x, y), QColor::fromRgb(picture.pixel(x, y))});
    return found;
}

// The pixels of the box's outline.
std::vector<QColor> outline(const QImage& picture, const QRect& box)
{
    std::vector<QColor> found;
    for (const Pixel& pixel : pixels(picture, box))
        if (pixel.at.y() == box.top() || pixel.at.y() == box.bottom() || pixel.at.x() == box.left()
            || pixel.at.x() == box.right())
            found.push_back(pixel.colour);
    return found;
}

// The pixels ranked by their contrast with `against`, most first, and the contrast of each.
std::vector<std::pair<double, Pixel>> ranked(const std::vector<Pixel>& found, const QColor& against)
{
    std::vector<std::pair<double, Pixel>> ranks;
    for (const Pixel& pixel : found)
        ranks.emplace_back(ratio(pixel.colour, against), pixel);
    std::ranges::stable_sort(ranks, std::ranges::greater{}, &std::pair<double, Pixel>::first);
    return ranks;
}

// The text's ink: the pixel that stands out most from `against`, strays left out.
std::pair<double, Pixel> ink(const std::vector<Pixel>& inner, const QColor& against)
{
    const auto ranks = ranked(inner, against);
    return ranks[std::min(strays, ranks.size() - 1)];
}

} // namespace

double ratio(const QColor& one, const QColor& other)
{
    const double first = luminance(one);
    const double second = luminance(other);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor dominant(const QImage& picture, const QRect& box)
{
    std::unordered_map<QRgb, int> counts;
    for (const Pixel& pixel : pixels(picture, box & picture.rect()))
        ++counts[pixel.colour.rgb()];
    const auto most = std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; });
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

QColor addedInk(const QImage& with, const QImage& without)
{
    std::unordered_map<QRgb, int> counts;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                ++counts[with.pixel(x, y)];
    const auto most = std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; });
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

Reading read(const QImage& picture, const QRect& box)
{
    const QRect inside = box & picture.rect();
    if (inside.isEmpty())
        return {};
    const QRect core = inside.adjusted(insetX, insetY, -insetX, -insetY);
    const std::vector<Pixel> inner = pixels(picture, core.isValid() ? core : inside);
    const std::vector<Pixel> all = pixels(picture, inside);
    const QColor background = dominant(picture, inside);
    const auto covered = std::ranges::count(all, background.rgb(), [](const Pixel& pixel) { return pixel.colour.rgb(); });
    if (static_cast<double>(covered) >= flatShare * static_cast<double>(all.size())) {
        const auto [contrast, found] = ink(inner, background);
        return {background, found.colour, contrast};
    }
    // On a gradient the text stands out from what lies above and below each of its strokes, wherever that is
    // darkest or lightest: the box's top and bottom rows, which a line's leading leaves clear of all but a few
    // strokes, over the columns that the text takes.
    std::vector<QColor> edge = outline(picture, inside);
    std::ranges::sort(edge, {}, luminance);
    const auto [most, text] = ink(inner, edge[edge.size() / 2]);
    int left = inside.right();
    int right = inside.left();
    for (const auto& [contrast, pixel] : ranked(inner, edge[edge.size() / 2]))
        if (contrast - 1 >= (most - 1) / 2) {
            left = std::min(left, pixel.at.x());
            right = std::max(right, pixel.at.x());
        }
    std::vector<Pixel> around;
    for (int x = left; x <= right; ++x)
        for (const int y : {inside.top(), inside.bottom()})
            around.push_back({QPoint(x, y), QColor::fromRgb(picture.pixel(x, y))});
    if (around.empty())
        return {edge[edge.size() / 2], text.colour, most};
    const auto ranks = ranked(around, text.colour);
    const auto& nearest = ranks[static_cast<std::size_t>((1 - strokeShare) * static_cast<double>(ranks.size() - 1))];
    return {nearest.second.colour, text.colour, nearest.first};
}

bool mixOf(const QColor& colour, const QColor& ink, const QColor& ground)
{
    // The alpha from the channel in which the ink differs most from the ground; each channel must lie there.
    constexpr int levels = 3;
    const int from[] = {ground.red(), ground.green(), ground.blue()};
    const int spans[] = {ink.red() - from[0], ink.green() - from[1], ink.blue() - from[2]};
    const int at[] = {colour.red(), colour.green(), colour.blue()};
    const auto widest = std::ranges::max_element(spans, {}, [](int span) { return std::abs(span); }) - spans;
    const double alpha = spans[widest] == 0 ? 0 : static_cast<double>(at[widest] - from[widest]) / spans[widest];
    if (alpha * std::abs(spans[widest]) < -levels || (alpha - 1) * std::abs(spans[widest]) > levels)
        return false;
    for (int i = 0; i < 3; ++i)
        if (std::abs(at[i] - (from[i] + alpha * spans[i])) > levels)
            return false;
    return true;
}

QColor strongestOn(const QImage& picture, const QColor& ground)
{
    QColor found = ground;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (ratio(picture.pixelColor(x, y), ground) > ratio(found, ground))
                found = picture.pixelColor(x, y);
    return found;
}

} // namespace quorvello::testing::Contrast
