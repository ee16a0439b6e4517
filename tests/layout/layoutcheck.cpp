#include "tests/layout/layoutcheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolBar>
#include <QWidget>

namespace korval::testing {

namespace {

QString Name(const QWidget *w)
{
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(w))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        text = button->text();
    else if (const auto *box = qobject_cast<const QGroupBox *>(w))
        text = box->title();
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += u' ' + w->objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" \"") + text.left(40).replace(u'\n', u' ') + u'"';
    return name;
}

// Controls whose insides are Qt's own: checked as a whole.
bool IsControl(const QWidget *w)
{
    return qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLabel *>(w) ||
           qobject_cast<const QMenuBar *>(w) || qobject_cast<const QTabBar *>(w) ||
           qobject_cast<const QToolBar *>(w) || qobject_cast<const QStatusBar *>(w);
}

QString ButtonText(const QAbstractButton *b)
{
    QString t = b->text();
    t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    t.remove(u'&');
    t.replace(u'\x01', u'&');
    return t;
}

int TextWidth(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

void CheckText(QWidget *w, QStringList &problems)
{
    const QFontMetrics fm = w->fontMetrics();
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (label->text().isEmpty())
            return;
        const QRect room = label->contentsRect();
        if (label->wordWrap()) {
            const int need = label->heightForWidth(label->width());
            if (need > label->height())
                problems << Name(w) + QStringLiteral(": its text needs %1 px of height, it has %2")
                                          .arg(need).arg(label->height());
        } else {
            const QSize need = label->sizeHint();
            if (need.width() > label->width() || need.height() > label->height())
                problems << Name(w) + QStringLiteral(": its text needs %1x%2, it has %3x%4")
                                          .arg(need.width()).arg(need.height())
                                          .arg(room.width()).arg(room.height());
        }
        return;
    }
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        const QString text = ButtonText(button);
        if (text.isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        int need = TextWidth(fm, text);
        if (!button->icon().isNull())
            need += button->iconSize().width() + 4;
        if (need > room.width() || fm.height() > room.height())
            problems << Name(w) + QStringLiteral(": its text needs %1 px, it has %2x%3")
                                      .arg(need).arg(room.width()).arg(room.height());
        return;
    }
    if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        auto *button = static_cast<QAbstractButton *>(w);
        if (button->text().isEmpty())
            return;
        const QSize need = button->sizeHint();
        if (need.width() > button->width() || fm.height() > button->height())
            problems << Name(w) + QStringLiteral(": its text needs %1 px, it has %2x%3")
                                      .arg(need.width()).arg(button->width()).arg(button->height());
        return;
    }
    if (auto *box = qobject_cast<QGroupBox *>(w)) {
        if (box->title().isEmpty())
            return;
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        if (box->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        const int need = fm.horizontalAdvance(QString(box->title()).remove(u'&'));
        if (need > box->width() - 2 || label.right() > box->width())
            problems << Name(w) + QStringLiteral(": its title needs %1 px, it has %2").arg(need).arg(box->width());
    }
}

void CheckRecordBox(QWidget *w, const QStringList &recordBoxes, QStringList &problems)
{
    auto *box = qobject_cast<QLineEdit *>(w);
    if (!box || !recordBoxes.contains(box->objectName()))
        return;
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    const QRect room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    const int need = RecordBoxCharacters * box->fontMetrics().averageCharWidth();
    if (room.width() < need)
        problems << Name(w) + QStringLiteral(": room for %1 px of text, %2 characters need %3")
                                  .arg(room.width()).arg(RecordBoxCharacters).arg(need);
}

void Walk(QWidget *parent, const QStringList &recordBoxes, QStringList &problems)
{
    QList<QWidget *> shown;
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || !w->isVisible() || w->width() <= 0 || w->height() <= 0)
            continue;
        shown << w;
    }
    for (int i = 0; i < shown.size(); ++i) {
        QWidget *w = shown.at(i);
        if (!parent->rect().contains(w->geometry()))
            problems << Name(w) + QStringLiteral(" sticks out of ") + Name(parent) +
                            QStringLiteral(" (%1,%2 %3x%4 in %5x%6)")
                                .arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())
                                .arg(parent->width()).arg(parent->height());
        for (int j = i + 1; j < shown.size(); ++j)
            if (w->geometry().intersects(shown.at(j)->geometry()))
                problems << Name(w) + QStringLiteral(" overlaps ") + Name(shown.at(j));
        CheckText(w, problems);
        CheckRecordBox(w, recordBoxes, problems);
        if (!IsControl(w))
            Walk(w, recordBoxes, problems);
    }
}

} // namespace

QStringList LayoutProblems(QWidget *window, const QStringList &recordBoxes)
{
    QStringList problems;
    CheckText(window, problems);
    Walk(window, recordBoxes, problems);
    return problems;
}

} // namespace korval::testing
