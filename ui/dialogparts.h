#pragma once

class QDialog;
class QDialogButtonBox;
class QString;

// Pieces the settings dialog and the About box share.

// The group box title: the application name padded with a space each side.
QString applicationGroupTitle();

// A button box holding the standard OK button with the style's OK icon;
// OK closes the dialog (the dialog then rejects itself) rather than accepting it.
QDialogButtonBox *okButtonBox(QDialog *dialog);
