// The settings access of the lookup window: the password gate (once per run), the tip, the
// definitions editor it opens and hides, and what the editor asks of the program.
#include "common/files.h"
#include "common/system.h"
#include "common/text.h"
#include "delivery/definitions.h"
#include "delivery/frmeditsettings.h"
#include "lookupwindow/smalldialogs.h"
#include "lookupwindow/wiring.h"
#include "platform/store/registry.h"
#include "service/identity.h"
#include "tests/lookupwindow/window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <memory>

using namespace korval;
using namespace korval::lookupwindow;

namespace {

class PageRecorder : public ServiceRoad {
public:
    QStringList pages;
    bool Querydata(const QString &, const QString &, AddressQueryReply &) override { return false; }
    bool RequestInformationFromServer(const QString &, QString &, bool) override { return false; }
    QString AdminServerURL() const override { return "http://127.0.0.1:9"; }
    int COID() const override { return 1234; }
    QString CO_Password() const override { return "Secret"; }
    QString WindowsUserName() const override { return "ann"; }
    void GotoStaticPage(const QString &id, bool suppressMessage) override
    {
        pages << id + (suppressMessage ? "!" : "");
    }
};

class SettingsAccess : public fixture::WindowFixture {
protected:
    PageRecorder service;
    std::unique_ptr<service::IdentityClass> identity;
    std::unique_ptr<InterfaceDefClass> defs;
    QList<QPointer<QTimer>> watchers;
    QStringList modals;  // the class of each modal window met, in order

    void SetUp() override
    {
        PrepareProgram();
        identity = std::make_unique<service::IdentityClass>(Service);
        identity->CO_Password = "Secret";
        Identity = identity.get();
        defs = std::make_unique<InterfaceDefClass>(DataPath, CapturedWindow, Matched);
        defs->Init();
        InterfaceDefs = defs.get();
        OpenWindow(&service);
    }
    void TearDown() override
    {
        for (const QPointer<QTimer> &t : watchers)
            delete t.data();
        WindowFixture::TearDown();
        InterfaceDefs = nullptr;
        Identity = nullptr;
        SettingsOpenFlg = false;
    }

    // Runs `act` on the next modal window of class T once it shows.
    template <class T>
    void WhenModal(std::function<void(T *)> act)
    {
        auto *timer = new QTimer;
        timer->setInterval(10);
        watchers << timer;
        QObject::connect(timer, &QTimer::timeout, [this, timer, act] {
            auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!modal || !modal->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            modals << modal->metaObject()->className();
            act(modal);
        });
        timer->start();
    }
    // The prompt answered with `password`, then the editor (if it opens) checked and hidden.
    // The editor's watch starts at once: an editor that opens when it should not (without the
    // prompt, or after a wrong password) is put away and fails the test's check, instead of
    // waiting for a click that never comes.
    void TypePassword(const QString &password)
    {
        editorWasLoaded = false;
        HideEditorWhenShown();
        WhenModal<frmPasswordEnter>([password](frmPasswordEnter *prompt) {
            prompt->InpPassword->setText(password);
            prompt->Command1->click();
        });
    }
    void HideEditorWhenShown()
    {
        WhenModal<frmEditSettings>([this](frmEditSettings *modal) {
            editorWasLoaded = SettingsOpenFlg;
            modal->hide();
        });
    }
    bool TipShown() const
    {
        for (const TopBoxRequest &b : boxes)
            if (b.prompt.startsWith("Tip : To quickly go to the definitions"))
                return true;
        return false;
    }
    bool editorWasLoaded = false;
};

TEST_F(SettingsAccess, AccountPasswordInAnyCaseOpensTheEditorOncePerRun)
{
    TypePassword("sEcReT");
    w->mnuaccessSettings->trigger();
    EXPECT_EQ(modals, QStringList({"korval::lookupwindow::frmPasswordEnter", "korval::frmEditSettings"}));
    EXPECT_TRUE(editorWasLoaded);
    EXPECT_TRUE(TipShown());
    EXPECT_FALSE(w->Command7->isHidden());
    ASSERT_FALSE(w->EditSettings.isNull());
    EXPECT_TRUE(SettingsOpenFlg);  // hidden, still loaded
    EXPECT_FALSE(w->isVisible());

    // The second access: straight into the editor, no prompt, no tip.
    modals.clear();
    boxes.clear();
    HideEditorWhenShown();
    w->mnuaccessSettings->trigger();
    EXPECT_EQ(modals, QStringList{"korval::frmEditSettings"});
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(SettingsAccess, DefsButtonShowsNoTip)
{
    TypePassword("Secret");
    w->Command7_Click();
    EXPECT_TRUE(editorWasLoaded);
    EXPECT_FALSE(TipShown());
}

TEST_F(SettingsAccess, WrongPasswordInServiceModeOffersTheForgottenPasswordPage)
{
    answer = [](const TopBoxRequest &) { return QVariant(vbYes); };
    TypePassword("guess");
    w->mnuaccessSettings->trigger();
    EXPECT_EQ(modals, QStringList{"korval::lookupwindow::frmPasswordEnter"});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "Sorry wrong Password!   Click yes to get forgotten password from our web site.");
    EXPECT_EQ(boxes[0].buttons, vbYesNo + vbInformation);
    EXPECT_EQ(service.pages, QStringList{"ManageAccount!"});
    EXPECT_FALSE(SettingsOpenFlg);
    EXPECT_FALSE(w->SettingsUnlocked);

    // No: the window is called up again, and the next access asks again.
    answer = [](const TopBoxRequest &) { return QVariant(vbNo); };
    modals.clear();
    TypePassword("guess");
    w->mnuaccessSettings->trigger();
    EXPECT_EQ(modals, QStringList{"korval::lookupwindow::frmPasswordEnter"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(service.pages.size(), 1);
}

TEST_F(SettingsAccess, ClosingThePromptIsAnEmptyPassword)
{
    answer = [](const TopBoxRequest &) { return QVariant(vbNo); };
    WhenModal<frmPasswordEnter>([](frmPasswordEnter *prompt) {
        prompt->InpPassword->setText("Secret");
        prompt->reject();  // the close box
    });
    w->mnuaccessSettings->trigger();
    EXPECT_FALSE(SettingsOpenFlg);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].prompt.startsWith("Sorry wrong Password!"));
}

TEST_F(SettingsAccess, LocalModeTakesTheLocalPasswordAndOffersARetry)
{
    UseLocalDataFlg = true;
    identity->CO_Password = "LOCALDATA";
    answer = [](const TopBoxRequest &) { return QVariant(vbYes); };
    TypePassword("nope");
    w->mnuaccessSettings->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "Sorry wrong Password!   Try again?");
    EXPECT_TRUE(w->isVisible());  // called up again
    EXPECT_TRUE(service.pages.isEmpty());

    boxes.clear();
    TypePassword("localdata");
    w->Command7_Click();
    EXPECT_TRUE(editorWasLoaded);
    EXPECT_TRUE(w->SettingsUnlocked);
}

TEST_F(SettingsAccess, MasterPasswordSettingIsAccepted)
{
    QString master = "MASTERKEY";
    ASSERT_TRUE(SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Adrello", "SettingsMasterPassword", master));
    TypePassword("masterkey");
    w->Command7_Click();
    EXPECT_TRUE(editorWasLoaded);
}

TEST_F(SettingsAccess, AMasterPasswordInTheUsersOwnOverlayIsIgnored)
{
    // Any user can write his overlay; the master password is taken from the machine-wide store
    // only, where it is kept as a salted hash.
    QString master = "MASTERKEY";
    ASSERT_TRUE(SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Adrello", "SettingsMasterPassword", master));
    const QString overlay = korval::store::UserRegistryDir() + "/hklm/software/adrello";
    ASSERT_TRUE(QDir().mkpath(overlay));
    for (const char *name : {"settingsmasterpassword", "localmodepassword"}) {
        QFile f(overlay + "/@" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("REG_SZ\t") + name + "\nMINE");
    }
    answer = [](const TopBoxRequest &) { return QVariant(vbNo); };
    for (bool local : {false, true}) {
        UseLocalDataFlg = local;
        TypePassword("mine");
        w->Command7_Click();
        ASSERT_FALSE(editorWasLoaded) << "the overlay's password opened the settings, local mode " << local;
        ASSERT_FALSE(w->SettingsUnlocked);
    }
    EXPECT_FALSE(GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Adrello", "SettingsMasterPassword").contains("MASTERKEY"));
    TypePassword("masterkey");
    w->Command7_Click();
    EXPECT_TRUE(editorWasLoaded);
    UseLocalDataFlg = false;
}

// The passwords as the machine store holds them: a local-mode password that is set replaces the
// shipped one; a password file that exists but cannot be read, or is damaged, opens nothing,
// whatever is typed, and says so in one box.
TEST_F(SettingsAccess, ASetPasswordReplacesTheShippedOneAndAnUnreadableOneOpensNothing)
{
    const QString folder = korval::store::MachineRegistryDir() + "/software/adrello";
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto lay = [&](const char *name, const QByteArray &data) {
        QFile f(folder + "/@" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    };
    const QString cannotRead = "The settings password cannot be read on this computer, so the settings cannot be "
                               "opened.   Please ask your administrator to check it.";
    answer = [](const TopBoxRequest &) { return QVariant(vbNo); };
    const struct {
        const char *what;
        bool local;
        const char *master;  // the value files' contents, nullptr: absent
        const char *localPassword;
        QStringList accepted, refused;
        bool told;  // the cannot-read box
    } cases[] = {
        {"local password set", true, nullptr, "REG_SZ\tLocalModePassword\nclerkpass", {"CLERKPASS"},
         {"LOCALDATA", "wrong", "Secret"}, false},
        {"local password unset", true, nullptr, nullptr, {"localdata"}, {"clerkpass"}, false},
        {"local password damaged", true, "REG_SZ\tSettingsMasterPassword\nadminpass",
         "REG_SZ\tLocalModePassword\n$pbkdf2-sha256$600000$", {}, {"LOCALDATA", "adminpass", "wrong"}, true},
        {"local password of no type", true, nullptr, "clerkpass", {}, {"clerkpass", "LOCALDATA"}, true},
        {"master password damaged, service mode", false, "REG_DWORD\tSettingsMasterPassword\n7", nullptr, {},
         {"Secret", "7", "LOCALDATA"}, true},
        {"local password damaged, service mode", false, nullptr, "broken", {"Secret"}, {"LOCALDATA"}, false},
        {"master password in both modes", true, "REG_SZ\tSettingsMasterPassword\nadminpass", nullptr,
         {"ADMINPASS", "localdata"}, {"wrong"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        UseLocalDataFlg = c.local;
        QFile::remove(folder + "/@settingsmasterpassword");
        QFile::remove(folder + "/@localmodepassword");
        if (c.master)
            lay("settingsmasterpassword", c.master);
        if (c.localPassword)
            lay("localmodepassword", c.localPassword);
        for (const QString &typed : c.refused) {
            SCOPED_TRACE(typed.toStdString());
            boxes.clear();
            TypePassword(typed);
            w->Command7_Click();
            ASSERT_FALSE(editorWasLoaded);
            ASSERT_EQ(boxes.size(), 1);
            if (c.told) {
                EXPECT_EQ(boxes[0].prompt, cannotRead);
                EXPECT_EQ(boxes[0].buttons, vbCritical);
            } else {
                EXPECT_TRUE(boxes[0].prompt.startsWith("Sorry wrong Password!")) << boxes[0].prompt.toStdString();
            }
        }
        if (c.told) {
            EXPECT_TRUE(ReadTextFile(JoinPath(DataPath, "Error1.log")).contains("The settings password cannot be read"));
        }
        for (const QString &typed : c.accepted) {
            SCOPED_TRACE(typed.toStdString());
            TypePassword(typed);
            w->Command7_Click();
            EXPECT_TRUE(editorWasLoaded);
            w->SettingsUnlocked = false;
        }
    }
    UseLocalDataFlg = false;
}

TEST_F(SettingsAccess, CallUpSavesAndHidesTheOpenEditor)
{
    TypePassword("Secret");
    w->mnuaccessSettings->trigger();
    ASSERT_FALSE(w->EditSettings.isNull());

    // While the editor shows, a call-up puts it away: it stays loaded.
    bool hiddenByCallUp = false;
    WhenModal<frmEditSettings>([&](frmEditSettings *modal) {
        w->ShowMeNow(QString(), false);
        hiddenByCallUp = !modal->isVisible();
    });
    w->Command7_Click();
    EXPECT_TRUE(hiddenByCallUp);
    EXPECT_TRUE(SettingsOpenFlg);
    EXPECT_TRUE(w->isVisible());

    // Closing the editor unloads it.
    WhenModal<frmEditSettings>([](frmEditSettings *modal) { modal->Command1_Click(); });
    w->Command7_Click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->EditSettings.isNull(); }, 5000));
    EXPECT_FALSE(SettingsOpenFlg);
}

// A call-up saves the editor on display without moving the focus: a play order typed into a
// box that another row holds still gives every row its group in the stored definition.
TEST_F(SettingsAccess, CallUpSaveKeepsEveryGroupOfASharedPlayOrder)
{
    TypePassword("Secret");
    w->mnuaccessSettings->trigger();
    ASSERT_FALSE(w->EditSettings.isNull());

    WhenModal<frmEditSettings>([&](frmEditSettings *modal) {
        modal->InpButtonOrder[0]->setEditText("1");  // COMPANY at 1, where LINE1 is
        w->ShowMeNow(QString(), false);
    });
    w->Command7_Click();
    QString def = defs->GetDef(0);
    QStringList names;
    for (int field = 1; field <= 43; ++field) {
        const QString value = GetField(def, true, ",");
        if (field >= 12 && (field - 12) % 4 == 2)
            names << value;
    }
    EXPECT_EQ(names, QStringList({"COMPANY", "LINE1", "LINE2", "LINE3", "TOWN", "COUNTY",
                                  "POSTCODE", "COUNTRY"}));
    EXPECT_TRUE(ReadTextFile(defs->UserDefinitionsPath()).contains(",0,COMPANY,"));
}

TEST_F(SettingsAccess, OtherSettingsDialogAndTheWordingForTheEditor)
{
    ProgramEditSettingsLink link(Service, nullptr, &wording);
    EXPECT_FALSE(link.DownloadNewDefinions());  // no service client: nothing

    OtherSettingsValues values;
    values.InpUKName = "England";
    values.CAPS[2] = true;
    WhenModal<frmEditOtherSettings>([](frmEditOtherSettings *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Other Settings");
        EXPECT_EQ(dialog->InpUKName->text(), "England");
        EXPECT_TRUE(dialog->CAPS[2]->isChecked());
        dialog->InpClip->setChecked(true);
        dialog->Command1->click();
    });
    EXPECT_EQ(link.ShowOtherSettings(values), 1);
    EXPECT_TRUE(values.InpClip);

    WhenModal<frmEditOtherSettings>([](frmEditOtherSettings *dialog) {
        dialog->CAPS[0]->setChecked(true);
        dialog->Command2->click();
    });
    EXPECT_EQ(link.ShowOtherSettings(values), 0);

    CountrySettings settings = link.GetCountrySettings();
    settings.Country_UK = "Scotland";
    settings.CAPS[4] = "1";
    link.SaveCountryNames(settings);
    EXPECT_EQ(wording.Country_UK, "Scotland");
    EXPECT_EQ(wording.CAPS4, "1");
    ProgramIdentityClass reread;
    int domain = 1;
    reread.load("UK", domain, false);
    EXPECT_EQ(reread.Country_UK, "Scotland");

    link.SaveAllUPPERCase(true);
    EXPECT_TRUE(link.IsAllUPPERCase());
    link.SaveAllUPPERCase(false);
    EXPECT_FALSE(link.IsAllUPPERCase());
}

} // namespace
