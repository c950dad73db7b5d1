#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QTranslator>
#include <QUrl>

// Stands in for the system's default handler of web links while it lives.
class LinkProbe : public QObject
{
    Q_OBJECT

public:
    LinkProbe()
    {
        for (const char *scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~LinkProbe() override
    {
        for (const char *scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Brackets every text of one class that passes through tr(), so a test can
// tell translatable texts from fixed ones.
class MarkingTranslator : public QTranslator
{
public:
    explicit MarkingTranslator(const char *context)
        : context(context)
    {
    }

    bool isEmpty() const override { return false; }

    QString translate(const char *ctx, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(ctx, context) != 0)
            return QString();
        return QLatin1Char('[') + QString::fromUtf8(sourceText) + QLatin1Char(']');
    }

private:
    const char *context;
};
