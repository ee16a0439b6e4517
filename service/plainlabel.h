// The labels of the account dialogs: their texts are shown as plain text, never as rich text.
#pragma once

#include <QLabel>

namespace korval::service {

inline QLabel *PlainLabel(const QString &text, QWidget *parent, bool wordWrap = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wordWrap);
    return label;
}

} // namespace korval::service
