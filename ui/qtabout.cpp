/*
 * Builds the About box entirely in its constructor: labels and a divider stacked in a titled
 * group, with the OK row beneath. Qt parents own the widgets, so deleting the box frees them. The
 * settings dialog runs it modally and then deletes it.
 */
#include "ui/qtabout.h"

#include "ui/dialogparts.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace {
const char thesisLink[] = "<a href=\"https://repository.example.org/theses/procedural-precipitation\">"
                          "Procedural Animation of Precipitation</a>";
}

QtAbout::QtAbout(QWidget *parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setWindowTitle(tr("About"));

    auto *groupBox = new QGroupBox(applicationGroupTitle(), this);

    auto *credit = new QLabel(QStringLiteral("Written by Dr. Halvani"), groupBox);
    credit->setAlignment(Qt::AlignCenter);
    // Changing a copy of the label's font keeps its family and size; the weight takes effect only
    // through setFont().
    QFont boldFont = credit->font();
    boldFont.setWeight(QFont::Bold);
    credit->setFont(boldFont);

    auto *link = new QLabel(groupBox);
    link->setAlignment(Qt::AlignCenter);
    link->setText(QString::fromUtf8(thesisLink));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    link->setOpenExternalLinks(true);

    // The dialog is the parent only until the group's layout takes the line in and hands it to the
    // group box.
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *quotation = new QLabel(tr("\"La lluvia en Sevilla, es una maravilla...\""), groupBox);
    quotation->setAlignment(Qt::AlignCenter);
    QFont italicFont = quotation->font();
    italicFont.setStyle(QFont::StyleItalic);
    quotation->setFont(italicFont);

    auto *source = new QLabel(QStringLiteral("(My fair lady)"), groupBox);
    source->setAlignment(Qt::AlignCenter);

    auto *groupGrid = new QGridLayout(groupBox);
    groupGrid->addWidget(credit);
    groupGrid->addWidget(link);
    groupGrid->addWidget(line);
    groupGrid->addWidget(quotation);
    groupGrid->addWidget(source);

    auto *buttons = okButtonBox(this);

    auto *grid = new QGridLayout(this);
    grid->addWidget(groupBox);
    grid->addWidget(buttons);

    // The layout has to set the size first, or setFixedSize() would freeze the size the dialog had
    // before layout.
    adjustSize();
    setFixedSize(size());
}
