#include "tests/layout/layoutcheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextEdit>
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

// Wrapped text may break only between words: a word wider than the line is cut inside it.
void CheckWordsFit(const QWidget *w, const QString &text, const QFontMetrics &fm, int lineWidth,
                   QStringList &problems)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString &word : text.split(blanks, Qt::SkipEmptyParts))
        if (fm.horizontalAdvance(word) > lineWidth) {
            problems << Name(w) + QStringLiteral(": the word \"%1\" needs %2 px, a line has %3: it is broken inside")
                                      .arg(word).arg(fm.horizontalAdvance(word)).arg(lineWidth);
            return;
        }
}

// The room for text inside a line edit.
int LineEditRoom(QLineEdit *box)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    const QRect room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    const QMargins margins = box->textMargins();
    // QLineEdit keeps a further 2 px on either side of its text.
    return room.width() - margins.left() - margins.right() - 4;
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
            const int margin = label->margin() + std::max(label->indent(), 0);
            CheckWordsFit(w, label->text(), fm, room.width() - 2 * margin, problems);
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

// A line edit as wide as its role needs and as its text; a record box, whose values have any
// length, shows at least the start of a value wider than it.
void CheckLineEdit(QWidget *w, const BoxRoles &roles, QStringList &problems)
{
    auto *box = qobject_cast<QLineEdit *>(w);
    if (!box)
        return;
    const QFontMetrics fm = box->fontMetrics();
    const int room = LineEditRoom(box);
    const int characters = roles.value(box->objectName(), 0);
    const int need = characters * fm.averageCharWidth();
    if (room < need)
        problems << Name(w) + QStringLiteral(": room for %1 px of text, %2 characters need %3")
                                  .arg(room).arg(characters).arg(need);
    const QString text = box->displayText();
    const int textWidth = fm.horizontalAdvance(text);
    if (text.isEmpty() || textWidth <= room)
        return;
    if (characters != RecordBoxCharacters)
        problems << Name(w) + QStringLiteral(": \"%1\" needs %2 px, it has %3").arg(text).arg(textWidth).arg(room);
    else if (fm.horizontalAdvance(text.left(box->cursorPosition())) > room)
        problems << Name(w) + QStringLiteral(": the start of \"%1\" is out of view").arg(text);
}

// Wrapped text of a multi-line box breaks only between words.
void CheckTextBox(QWidget *w, QStringList &problems)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
        if (plain->lineWrapMode() == QPlainTextEdit::NoWrap)
            return;
        const int width = plain->viewport()->width() - 2 * int(plain->document()->documentMargin());
        CheckWordsFit(w, plain->toPlainText(), plain->fontMetrics(), width, problems);
    } else if (auto *rich = qobject_cast<QTextEdit *>(w)) {
        if (rich->lineWrapMode() == QTextEdit::NoWrap)
            return;
        const int width = rich->viewport()->width() - 2 * int(rich->document()->documentMargin());
        CheckWordsFit(w, rich->toPlainText(), rich->fontMetrics(), width, problems);
    }
}

// Push buttons side by side keep a gap: touching, they read as one.
bool Touch(const QWidget *a, const QWidget *b)
{
    return qobject_cast<const QPushButton *>(a) && qobject_cast<const QPushButton *>(b) &&
           a->geometry().adjusted(-1, -1, 1, 1).intersects(b->geometry());
}

void Walk(QWidget *parent, const BoxRoles &roles, QStringList &problems)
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
            else if (Touch(w, shown.at(j)))
                problems << Name(w) + QStringLiteral(" touches ") + Name(shown.at(j));
        CheckText(w, problems);
        CheckLineEdit(w, roles, problems);
        CheckTextBox(w, problems);
        if (!IsControl(w))
            Walk(w, roles, problems);
    }
}

// The window within the available screen, and no smaller size forced on it than the screen.
void CheckScreen(QWidget *window, QStringList &problems)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (frame.width() > available.width() || frame.height() > available.height())
        problems << Name(window) + QStringLiteral(": the window (%1x%2 with its frame) is larger than the screen (%3x%4)")
                                       .arg(frame.width()).arg(frame.height()).arg(available.width()).arg(available.height());
    const QSize least = window->minimumSize().expandedTo(window->layout() && window->layout()->sizeConstraint() != QLayout::SetNoConstraint
                                                             ? window->minimumSizeHint() : QSize());
    const QSize decoration = frame.size() - window->size();
    if (least.width() + decoration.width() > available.width() || least.height() + decoration.height() > available.height())
        problems << Name(window) + QStringLiteral(": the window cannot be made smaller than %1x%2, the screen has %3x%4")
                                       .arg(least.width()).arg(least.height()).arg(available.width()).arg(available.height());
}

// Tab in a multi-line box the user types into moves the focus on: none takes typed tabs.
void CheckTabMovesOn(QWidget *window, QStringList &problems)
{
    for (QPlainTextEdit *box : window->findChildren<QPlainTextEdit *>())
        if (!box->isReadOnly() && !box->tabChangesFocus())
            problems << Name(box) + QStringLiteral(": Tab types a tab character instead of moving on");
    for (QTextEdit *box : window->findChildren<QTextEdit *>())
        if (!box->isReadOnly() && !box->tabChangesFocus())
            problems << Name(box) + QStringLiteral(": Tab types a tab character instead of moving on");
}

} // namespace

QStringList LayoutProblems(QWidget *window, const BoxRoles &roles)
{
    QStringList problems;
    CheckScreen(window, problems);
    CheckText(window, problems);
    Walk(window, roles, problems);
    CheckTabMovesOn(window, problems);
    return problems;
}

QStringList WindowSizes::Changes(QWidget *window, const QString &state)
{
    auto found = seen_.find(window);
    if (found == seen_.end() || found->window.isNull()) {
        seen_.insert(window, {window, window->size(), state});
        return {};
    }
    if (found->size == window->size())
        return {};
    const QString change = Name(window) + QStringLiteral(": %1x%2 in \"%3\", %4x%5 in \"%6\"")
                                              .arg(found->size.width()).arg(found->size.height()).arg(found->state)
                                              .arg(window->width()).arg(window->height()).arg(state);
    return {change};
}

} // namespace korval::testing
