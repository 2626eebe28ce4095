/*
 * Makes the warning label and fills it from the services. Text and visibility are set together
 * from one reading, so an old warning does not stay behind once it is gone.
 */
#include "menubar/UnsavedNote.h"

namespace quorvello::UnsavedNote {

TextLabel* make()
{
    auto* note = new TextLabel("", TextStyle::caption, Tone::red);
    note->setWordWrap(true);
    note->setContentsMargins(4, 0, 4, 0);
    note->hide();
    return note;
}

void show(TextLabel& note, const AppServices& services)
{
    const auto warning = services.unsavedSettings();
    note.setText(QString::fromStdString(warning.value_or("")));
    note.setVisible(warning.has_value());
}

} // namespace quorvello::UnsavedNote
