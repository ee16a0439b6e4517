// What the definitions editor tests share: the editor on a store in a temporary installation,
// a recording stand-in for the main program's services, and boxes answered by prompt.
#pragma once

#include "definitions_fixture.h"
#include "delivery/editsettings_link.h"
#include "delivery/editsettings_text.h"
#include "delivery/frmeditsettings.h"
#include "delivery/hotkey.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPointer>

#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace korval::testing {

// A Def of 75 fields: the eleven header fields, then up to eight groups for each button.
inline QString DefText(const QStringList &header, const QList<QStringList> &button1,
                const QList<QStringList> &button2)
{
    QString def;
    for (int i = 0; i < 11; ++i)
        def += header.value(i) + u',';
    for (const auto &button : {button1, button2})
        for (int g = 0; g < 8; ++g)
            for (int f = 0; f < 4; ++f)
                def += button.value(g).value(f) + u',';
    return def;
}


struct FakeEditSettingsLink : EditSettingsLink {
    bool downloadResult = true;
    int downloads = 0;
    std::function<void()> onDownload;
    CountrySettings settings{QStringLiteral("United Kingdom"), QStringLiteral("YES"),
                             {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1"),
                              QStringLiteral("0"), QStringLiteral("0")},
                             QStringLiteral("0")};
    std::vector<CountrySettings> saved;
    int dialogRet = 0;
    OtherSettingsValues shown;
    std::function<void(OtherSettingsValues &)> editDialog;
    bool allUpper = false;
    std::vector<bool> upperSaves;

    bool DownloadNewDefinions() override
    {
        ++downloads;
        if (onDownload)
            onDownload();
        return downloadResult;
    }
    QString HelpSiteURL() const override { return QStringLiteral("http://help.invalid"); }
    CountrySettings GetCountrySettings() const override { return settings; }
    void SaveCountryNames(const CountrySettings &s) override { saved.push_back(s); }
    int ShowOtherSettings(OtherSettingsValues &values) override
    {
        shown = values;
        if (editDialog)
            editDialog(values);
        return dialogRet;
    }
    bool IsAllUPPERCase() const override { return allUpper; }
    void SaveAllUPPERCase(bool state) override { upperSaves.push_back(state); }
};

class SettingsFixture : public DefinitionsFixture<> {
protected:
    void SetUp() override
    {
        DefinitionsFixture<>::SetUp();
        // Message boxes: the answer set for the first prompt fragment it contains, else the
        // default button; input boxes: `inputAnswer`.
        SetTopBoxHandler([this](const TopBoxRequest &r) {
            boxes << r.prompt;
            requests.push_back(r);
            if (r.displayType == 2)
                return QVariant(inputAnswer);
            for (auto it = answers.cbegin(); it != answers.cend(); ++it)
                if (r.prompt.contains(it.key()))
                    return QVariant(it.value());
            return DefaultAnswer(r);
        });
        defs.SetDefinitionsService(&service);
        LoadDefinitions(ServiceDefinitionsFile({
            {"100", "Sage Accounts", "=SAGE", ",,60,,,,,1,|,,,,0,LINE1,{tab},,,,,,,,,"},
            {"5", "Goldmine", "=GOLDMINE", "GOLDMINE_DDE"},
        }));
    }
    void TearDown() override
    {
        delete form.data();
        DefinitionsFixture<>::TearDown();
    }

    frmEditSettings &Open()
    {
        if (!form)
            form = new frmEditSettings(defs, captured, settingsOpenFlg, &link, &hotKey);
        form->DoStuffWhenShowing();
        form->show();
        return *form;
    }

    // A user slot holding a definition, as if saved earlier.
    void Store(int slot, const QString &desc, const QString &windowDef, const QString &def)
    {
        defs.SaveDefinitions(slot, desc, windowDef, def);
    }

    static QString Text(QComboBox *c) { return c->currentText(); }

    FakeEditSettingsLink link;
    RecordingDefinitionsService service;
    zHotKey hotKey;
    bool settingsOpenFlg = false;
    QMap<QString, int> answers;
    std::vector<TopBoxRequest> requests;
    QString inputAnswer;
    QPointer<frmEditSettings> form;
};

} // namespace korval::testing
