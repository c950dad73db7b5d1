#pragma once

#include <QTranslator>

// Brackets every text of one class that passes through tr(), so a test can
// tell translatable texts from fixed ones.
class MarkingTranslator : public QTranslator
{
    Q_OBJECT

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
