#pragma once
// The fonts the windows were designed with, and metric-compatible stand-ins
// where a platform lacks them (Liberation ships with Debian).

#include <QFont>

inline QFont DesignFont(const QString& family, qreal points, bool bold = false)
{
    QStringList families{family};
    if (family == QLatin1String("Times New Roman")) {
        families << QStringLiteral("Liberation Serif") << QStringLiteral("Nimbus Roman");
    } else {
        // MS Sans Serif, the windows' default, is close to Arial in width.
        families << QStringLiteral("Arial") << QStringLiteral("Liberation Sans") << QStringLiteral("Nimbus Sans");
    }
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(family == QLatin1String("Times New Roman") ? QFont::Serif : QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The windows' default font.
inline QFont DefaultDesignFont() { return DesignFont(QStringLiteral("MS Sans Serif"), 8.25); }
