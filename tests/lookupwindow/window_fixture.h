// What the lookup window tests share: the window over a given service road with a delivery
// that records what it would type, the program's globals as a plain start leaves them, the
// message boxes answered and recorded, and the user's steps (call-up and find, pick with Enter).
#pragma once

#include "common/files.h"
#include "common/topbox.h"
#include "lookupwindow/frmmain.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/programidentity.h"
#include "tests/support/targets/temp_installation.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace korval::lookupwindow::fixture {

// `count` lines of a service reply, "R<n>" / "<n> Long Rd Leeds".
inline QString Records(int count)
{
    QString data;
    for (int i = 0; i < count; ++i)
        data += QString("<record><id>R%1</id><Line>%1 Long Rd Leeds</Line></record>").arg(i);
    return data;
}

// A delivery that records each address it is asked to type and each upload offered.
class RecordingDelivery : public DeliveryRoad {
public:
    QList<AddressRecord> played;
    int uploads = 0;
    int definitionId = 25;
    int InterfaceWithDefinitionID() const override { return definitionId; }
    void PlayCommandLine(int, QString &company, QString &l1, QString &l2, QString &l3, QString &town,
                         QString &county, const QString &postcode, bool, QString &country, bool &,
                         QString &) override
    {
        played << AddressRecord{company, l1, l2, l3, town, county, postcode, country};
    }
    void UploadUsedUserDefinition(const QString &, const QString &) override { ++uploads; }
};

class WindowFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RecordingDelivery delivery;
    ProgramIdentityClass wording;
    std::unique_ptr<frmMain> w;
    QList<TopBoxRequest> boxes;
    std::function<QVariant(const TopBoxRequest &)> answer;

    // The stores and the program's folders in the test's temporary folder, every switch off.
    void PrepareProgram()
    {
        korval::testing::PointStoresAt(dir.path());
        DataPath = dir.path();
        ProgramFolder() = dir.path();
        ProgramTitle() = "Desktop Tavoly Postcode Lookup";
        UseLocalDataFlg = FullDataFlg = ThoroughfareDataFlg = false;
        DevMachineFlg = DebugLogFlg = StopWatchFlg = AbortFlg = false;
    }
    // The UK wording, the roads (the service one given, no window inspection, no local
    // library, no CRM), the default definition for an editor, and the window made.
    void OpenWindow(ServiceRoad *service)
    {
        int domain = 1;
        wording.load("UK", domain, false);
        ProgramIdentity = &wording;
        ServiceLookup = service;
        AddressDelivery = &delivery;
        WindowInspection = nullptr;
        LocalLookupObject = nullptr;
        CrmDelivery = nullptr;
        Matched = MatchResult{};
        Matched.CurrentDefinition = "{tab},,,";
        Matched.PasteTarget1 = "Editor";
        CapturedWindow = CapturedWindowInfo{};
        SetTopBoxHandler([this](const TopBoxRequest &r) {
            boxes << r;
            return answer ? answer(r) : DefaultAnswer(r);
        });
        w = std::make_unique<frmMain>();
    }
    void TearDown() override
    {
        w.reset();
        SetTopBoxHandler({});
        ProgramIdentity = nullptr;
        ServiceLookup = nullptr;
        AddressDelivery = nullptr;
        WindowInspection = nullptr;
        LocalLookupObject = nullptr;
        UseLocalDataFlg = FullDataFlg = false;
    }

    // A plain call-up, then the find text typed and Enter pressed in the find box.
    void CallUpAndFind(const QString &text)
    {
        w->ShowMeNow(QString(), false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Timer1->isActive(); }));
        QTest::keyClicks(w->txtFind, text);
        QTest::keyClick(w->txtFind, Qt::Key_Return);
    }
    void PickWithEnter(int row)
    {
        w->lstItems->setCurrentRow(row);
        w->lstItems->setFocus();
        QTest::keyClick(w->lstItems, Qt::Key_Return);
    }
    bool PasteButtonsEnabled() const
    {
        return w->Command1->isEnabled() || w->Command3->isEnabled() || w->Command5->isEnabled();
    }
};

} // namespace korval::lookupwindow::fixture
