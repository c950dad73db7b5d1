#pragma once

#include <QByteArray>
#include <QProcess>

// A program under test (Velloran or one of the probes built from its code),
// run by an end-to-end test. It keeps all that the program writes to stderr,
// and when the object goes away the running test fails if that holds a
// sanitizer report, whatever the test itself checked.
class VelloranProcess : public QProcess
{
    Q_OBJECT

public:
    explicit VelloranProcess(QObject *parent = nullptr);
    ~VelloranProcess() override;

    // Everything written to stderr so far. Use this rather than
    // readAllStandardError(), which sees only what has not been kept yet.
    QByteArray errorOutput();

    // The first sanitizer report in output, from its first line on; empty
    // when there is none.
    static QByteArray sanitizerReport(const QByteArray &output);

private:
    void keepErrorOutput();

    QByteArray collected;
};
