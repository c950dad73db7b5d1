#include "velloranprocess.h"

#include <QRegularExpression>
#include <QTest>

VelloranProcess::VelloranProcess(QObject *parent)
    : QProcess(parent)
{
    setProcessChannelMode(QProcess::SeparateChannels);
    connect(this, &QProcess::readyReadStandardError, this, &VelloranProcess::keepErrorOutput);
}

VelloranProcess::~VelloranProcess()
{
    // A report is complete only once the program has ended; one that is still
    // running is stopped here anyway, so what it printed so far is all there is.
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(5000);
    }
    const QByteArray report = sanitizerReport(errorOutput());
    const QByteArray message = "sanitizer report from " + program().toLocal8Bit() + ":\n" + report;
    QTest::qVerify(report.isEmpty(), "no sanitizer report", message.constData(), __FILE__, __LINE__);
}

QByteArray VelloranProcess::errorOutput()
{
    keepErrorOutput();
    return collected;
}

void VelloranProcess::keepErrorOutput()
{
    collected += readAllStandardError();
}

QByteArray VelloranProcess::sanitizerReport(const QByteArray &output)
{
    // AddressSanitizer and LeakSanitizer open with "==pid==ERROR: ...Sanitizer",
    // UndefinedBehaviorSanitizer with "file:line:column: runtime error: ".
    static const QRegularExpression start(
        QStringLiteral("^(==\\d+==\\s*(ERROR|WARNING): \\w*Sanitizer|.*: runtime error: )"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = start.match(QString::fromLatin1(output));
    return match.hasMatch() ? output.mid(match.capturedStart()) : QByteArray();
}
