// Window conditions and matching: which definition applies to the application in front.
//
// A WindowDef is a list of comma-separated tokens. Token 1 is a type character and a text:
// "=" the title starts with it, "+" the title contains it, ">" the list of application titles
// contains it; it is compared unchanged with the upper-cased captured texts. Every further
// token is a condition code ending with its first "=" and a text, which is upper-cased first.
#include "delivery/definitions.h"

#include "common/files.h"
#include "common/text.h"

#include <QComboBox>
#include <algorithm>

namespace korval {

namespace {

struct ConditionCode {
    const char *code;
    const char *editorText;
};

// The further conditions, in the order of the editor's combo box.
constexpr std::array<ConditionCode, 7> FurtherConditions{{
    {"FC_MC=", "A:Application title must contain"},
    {"FC_ST=", "A:Application title must Start with"},
    {"FC_NOT_MC=", "A:Application title must NOT contain"},
    {"WN_MC=", "B:Applications running must contain"},
    {"CW_MC=", "C:Focus Child Window Title must contain"},
    {"CW_ST=", "C:Focus Child Window Title must Start with"},
    {"FC_TEXT=", "D:Any Text in first window"},
}};

// The upper-cased captured texts a definition is tested against.
struct MatchTexts {
    QString focus;
    QString child;
    QString firstText;
    QString running;
    QString tree;
};

bool FirstTokenHolds(const QString &token, const MatchTexts &t)
{
    const QChar type = token.at(0);
    const QString text = token.mid(1);
    if (type == u'=')
        return t.focus.startsWith(text);
    if (type == u'+')
        return t.focus.contains(text);
    if (type == u'>')
        return t.running.contains(text);
    return false;
}

// True when the condition holds or is not one of the known codes.
bool ConditionHolds(const QString &code, const QString &text, const MatchTexts &t)
{
    if (code == u"FC_MC=")
        return t.focus.contains(text);
    if (code == u"FC_ST=")
        return t.focus.startsWith(text);
    if (code == u"FC_NOT_MC=")
        return !t.focus.contains(text);
    if (code == u"WN_MC=")
        return t.running.contains(text);
    if (code == u"CW_MC=")
        return t.child.contains(text);
    if (code == u"CW_ST=")
        return t.child.startsWith(text);
    if (code == u"FC_TEXT=")
        return t.firstText.contains(text) || t.tree.contains(text);
    return true;
}

bool WindowDefHolds(const QString &windowDef, const MatchTexts &t)
{
    QString rest = windowDef + u',';
    const QString first = GetField(rest, true, QStringLiteral(","));
    if (first.size() < 3 || !FirstTokenHolds(first, t))
        return false;
    while (!rest.isEmpty()) {
        const QString token = GetField(rest, true, QStringLiteral(","));
        QString code;
        QString parm;
        InterfaceDefClass::GetCommandAndParm(token, code, parm);
        if (!ConditionHolds(UpperInvariant(code), UpperInvariant(parm), t))
            return false;
    }
    return true;
}

} // namespace

bool ShowsWebDocument(const CapturedWindowInfo &captured)
{
    static const QString line = QStringLiteral("<WIN_") + UpperInvariant(x11::WebDocumentText);
    return UpperInvariant(captured.WindowTreeText).contains(line);
}

bool InterfaceDefClass::GetDefintionWhichMatches(const QString &ApplicationWhichHasFocus,
                                                 const QString &ChildWindowName,
                                                 const QString &FirstWindowText,
                                                 const QString &AllApplicationsRunning)
{
    // The capture delivers upper case already; the same function again costs nothing and
    // keeps captured texts and stored conditions on one footing.
    const MatchTexts texts{UpperInvariant(ApplicationWhichHasFocus),
                           UpperInvariant(ChildWindowName), UpperInvariant(FirstWindowText),
                           UpperInvariant(AllApplicationsRunning),
                           UpperInvariant(m_captured.WindowTreeText)};
    // A terminal takes keys as commands: only what the user himself wrote for it applies.
    const int top = m_captured.IsTerminal ? UserSlotCount - 1 : std::min(TopDefinition, SlotCount - 1);
    for (int slot = 0; slot <= top; ++slot) {
        const QString &def = m_def[size_t(slot)];
        if (def.isEmpty() || !WindowDefHolds(m_windowDef[size_t(slot)], texts))
            continue;

        m_match.CurrentDefinition = def;
        m_match.ApplicationDescription = m_desc[size_t(slot)];
        bool numeric = false;
        const int id = m_id[size_t(slot)].trimmed().toInt(&numeric);
        if (numeric) {
            InterfaceWithDefinitionID = id;
        } else {
            InterfaceWithDefinitionID = -1;
            if (!m_loggedBadId) {
                m_loggedBadId = true;
                LogError(QStringLiteral("Definition ID is not a number"), slot,
                         OneLine(m_id[size_t(slot)]).left(40));
            }
        }
        MatchedSlot = slot;
        UserDefinitionMatched = slot < UserSlotCount;
        QString fields = def;
        m_match.PasteTarget1 = GetField(fields, true, QStringLiteral(","));
        m_match.PasteTarget2 = GetField(fields, true, QStringLiteral(","));
        if (def == GoldmineKeyword)
            m_match.PasteTarget1 = QStringLiteral("Goldmine");
        m_match.FocusOutsidePage = FocusOutsidePage();
        return true;
    }
    return false;
}

void InterfaceDefClass::ProcessWindowInformation(const QString &ApplicationWhichHasFocus,
                                                 const QString &FirstWindowName,
                                                 const QString &FirstWindowText,
                                                 const QString &AllApplicationsRunning)
{
    if (GetDefintionWhichMatches(ApplicationWhichHasFocus, FirstWindowName, FirstWindowText,
                                 AllApplicationsRunning))
        return;
    m_match.PasteTarget2.clear();
    if (m_captured.IsTerminal) {
        m_match.CurrentDefinition = TerminalDefinition;
        m_match.PasteTarget1 = TerminalText;
        m_match.ApplicationDescription = TerminalText;
    } else {
        // Enter in a web page's one-line box or on its links submits; in a text area (a mail's
        // body) it starts the next line, as in any other window.
        m_match.CurrentDefinition = ShowsWebDocument(m_captured) && !m_captured.FocusOnTextArea
                                        ? WebDocumentDefaultDefinition
                                        : DefaultDefinition;
        m_match.PasteTarget1 = AnythingText;
        m_match.ApplicationDescription = AnythingText;
    }
    // The default definition is no user definition: nothing to upload after this call-up.
    UserDefinitionMatched = false;
    MatchedSlot = -1;
    m_match.FocusOutsidePage = FocusOutsidePage();
}

bool InterfaceDefClass::FocusOutsidePage() const
{
    // Without accessibility nothing is known of the focus: the window's title decides alone.
    return !UserDefinitionMatched && !m_captured.IsTerminal && ShowsWebDocument(m_captured)
           && m_captured.FocusKnown && !m_captured.FocusInPageField;
}

void InterfaceDefClass::GetCommandAndParm(const QString &CommandWord, QString &Command,
                                          QString &Parm)
{
    const qsizetype at = CommandWord.indexOf(u'=');
    if (at < 0) {
        Command = CommandWord;
        Parm.clear();
        return;
    }
    Command = CommandWord.left(at + 1);
    Parm = CommandWord.mid(at + 1);
}

QStringList InterfaceDefClass::MainConditionTexts()
{
    return {QStringLiteral("A:Application Title Starts with"),
            QStringLiteral("A:Application title contains"),
            QStringLiteral("B:Applications running must contain")};
}

QStringList InterfaceDefClass::FurtherConditionTexts()
{
    QStringList texts;
    for (const ConditionCode &c : FurtherConditions)
        texts << QString::fromLatin1(c.editorText);
    return texts;
}

void InterfaceDefClass::GetCommandAndParmForComboLoadMain(QComboBox *List1)
{
    List1->clear();
    List1->addItems(MainConditionTexts());
}

void InterfaceDefClass::GetCommandAndParmForComboLoad(QComboBox *List1)
{
    List1->clear();
    List1->addItems(FurtherConditionTexts());
}

QString InterfaceDefClass::GetCommandAndParmForCombo(const QString &Text, QString &Command,
                                                     QString &Parm)
{
    GetCommandAndParm(Text, Command, Parm);
    const QString code = UpperInvariant(Command.trimmed());
    for (const ConditionCode &c : FurtherConditions)
        if (code == QLatin1StringView(c.code))
            return QString::fromLatin1(c.editorText);
    return QString();
}

QString InterfaceDefClass::GetCommandFromCombo(const QString &Command)
{
    for (const ConditionCode &c : FurtherConditions)
        if (Command == QLatin1StringView(c.editorText))
            return QString::fromLatin1(c.code);
    return QString();
}

} // namespace korval
