#pragma once
// Lets a path box take a file dragged from a file manager: the dropped
// file's local path replaces the box's text.

#include <QObject>

class QLineEdit;

class PathDrop : public QObject {
public:
    // Owned by the box it serves.
    static void AcceptFileDrops(QLineEdit* box);

private:
    explicit PathDrop(QLineEdit* box);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* box_;
};
