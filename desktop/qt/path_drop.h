#pragma once
// Lets a path box take a file dragged from a file manager: the dropped
// file's local path replaces the box's text, after `fit` when given.

#include <QObject>

#include <functional>

class QLineEdit;

class PathDrop : public QObject {
public:
    // Owned by the box it serves.
    using Fit = std::function<QString(const QString&)>;
    static void AcceptFileDrops(QLineEdit* box, Fit fit = {});

private:
    PathDrop(QLineEdit* box, Fit fit);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* box_;
    Fit fit_;
};
