/*
 * Escapes UTF-8 text and wraps it in a preformatted paragraph, so angle brackets show literally.
 */
#include "menubar/PlainText.h"

namespace quorvello::PlainText {

QString toolTip(std::string_view text)
{
    const QString plain = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return "<p style='white-space:pre'>" + plain.toHtmlEscaped() + "</p>";
}

} // namespace quorvello::PlainText
