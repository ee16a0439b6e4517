// Objects by ProgID through the class map of the registry store, loaded with dlopen from the
// real libTavolyPostCodeLookup.so, and called by member name as the main program does.
#include "platform/com/com.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korval::com;

namespace {

const QString ProgId = QStringLiteral("ITavolyPostCodeCOMClass.TavolyPostCode");

class ComTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("KORVAL_MACHINE_REGISTRY", m_dir.filePath("machine").toUtf8());
        qputenv("KORVAL_USER_REGISTRY", m_dir.filePath("user").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_dir.filePath("run").toUtf8());
    }
    std::unique_ptr<ComObject> Create()
    {
        EXPECT_TRUE(RegisterClass(ProgId, QStringLiteral(KORVAL_LOOKUP_LIBRARY)));
        QString error;
        auto object = CreateObject(ProgId, &error);
        EXPECT_NE(object, nullptr) << qPrintable(error);
        return object;
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ComTest, ClassMapNamesTheLibrary)
{
    QString error;
    EXPECT_EQ(CreateObject(ProgId, &error), nullptr);
    EXPECT_TRUE(error.contains("not registered"));
    ASSERT_TRUE(RegisterClass(ProgId, m_dir.filePath("missing.so")));
    EXPECT_EQ(RegisteredLibrary(ProgId.toLower()), m_dir.filePath("missing.so"));  // key paths compare without case
    EXPECT_EQ(CreateObject(ProgId, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // A library that does not know the ProgID makes no object.
    ASSERT_TRUE(RegisterClass("Other.Class", QStringLiteral(KORVAL_LOOKUP_LIBRARY)));
    EXPECT_EQ(CreateObject("Other.Class", &error), nullptr);
    EXPECT_TRUE(error.contains("does not make objects"));
    EXPECT_NE(Create(), nullptr);
}

TEST_F(ComTest, LocalRoadOfTheMainProgram)
{
    auto lookup = Create();
    ASSERT_NE(lookup, nullptr);
    QVariantList args{QStringLiteral(KORVAL_SAMPLE_DATA_DIR)};
    ASSERT_TRUE(lookup->Call("LMSetDataPath", args).ok());

    // Search: the list search, then the iterator until it returns "".
    args = {QStringLiteral("KV12 3CD")};
    CallResult r = lookup->Call("GetFullAddressToList", args);
    ASSERT_TRUE(r.ok()) << qPrintable(r.description);
    ASSERT_TRUE(r.value.toBool());
    QStringList lines;
    for (;;) {
        r = lookup->Invoke("GetFullAddressLineForSelection");
        ASSERT_TRUE(r.ok());
        if (r.value.toString().isEmpty())
            break;
        lines << r.value.toString();
    }
    ASSERT_FALSE(lines.isEmpty());
    // Pick: the record of a list position, then the address properties.
    args = {int(lines.size() - 1)};
    r = lookup->Call("GetFullAddressRecord", args);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.value.toBool());
    EXPECT_FALSE(lookup->Get("Address_Line1").toString().isEmpty());
    EXPECT_EQ(lookup->Get("address_town").toString(), "Harrowfield");
    EXPECT_EQ(lookup->Get("Address_Postcode").toString(), "KV12 3CD");
    EXPECT_EQ(lookup->Get("Address_Country").toString(), "England");
    // A position not handed out fails, with the error text of the object.
    args = {int(lines.size())};
    r = lookup->Call("GetFullAddressRecord", args);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.value.toBool());
    EXPECT_TRUE(lookup->Get("General_errormessage").toString().isEmpty());

    // The street search of a postcode.
    args = {QStringLiteral("KV1 2AB")};
    r = lookup->Call("GetThoroughfareAddressRecord", args);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.value.toBool());
    EXPECT_EQ(lookup->Get("Address_Line1").toString(), "Hollin Road");
    EXPECT_EQ(lookup->Get("Address_Line2").toString(), "Ferry Bank");

    // A by-reference argument comes back rewritten.
    args = {QStringLiteral("12, KV1 2AB")};
    r = lookup->Call("GetFullAddressToList", args);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(args[0].toString(), "KV1 2AB");
    EXPECT_EQ(lookup->Invoke("GetFullAddressLineForSelection").value.toString(), "12 Hollin Road Ferry Bank Dunmere Westmoor KV1 2AB");

    // The demonstration data.
    args = {QStringLiteral("ZZ99")};
    ASSERT_TRUE(lookup->Call("GetFullAddressToList", args).value.toBool());
    EXPECT_EQ(lookup->Invoke("GetFullAddressLineForSelection").value.toString(), "1 Hollin Road Ferry Bank Demo Data Dunmere");
}

TEST_F(ComTest, ByReferenceTextsComeBackRewrittenWhateverTheirLength)
{
    // The library frees the old text before it writes the new one, so the new text may get the
    // old one's memory: a rewritten argument is told by its contents, not by its address.
    auto lookup = Create();
    ASSERT_NE(lookup, nullptr);
    for (const int tail : {0, 5, 40, 95, 300}) {
        SCOPED_TRACE(tail);
        const QString rest = QString(tail, QLatin1Char('x'));
        QVariantList args{QStringLiteral("<a>"), QStringLiteral("<a>1</a>") + rest, QStringLiteral("</a>"), 1};
        const CallResult r = lookup->Call("GetBetweenTags", args);
        ASSERT_TRUE(r.ok()) << qPrintable(r.description);
        EXPECT_EQ(r.value.toString(), "1");
        EXPECT_EQ(args[1].toString(), rest);
        EXPECT_EQ(args[0].toString(), "<a>");  // an argument the call leaves alone stays as it was
        EXPECT_EQ(args[3].toInt(), 1);
    }
}

TEST_F(ComTest, CallOutcomes)
{
    auto lookup = Create();
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->Invoke("NoSuchThing").status, CallStatus::UnknownMember);
    QVariantList args;
    EXPECT_EQ(lookup->Call("FormatPostCode", args).status, CallStatus::WrongArguments);
    {
        // The advanced dialog refuses in local mode with a plain False.
        auto local = Create();
        ASSERT_NE(local, nullptr);
        QTemporaryDir folder;
        QVariantList path{folder.path()};
        EXPECT_EQ(local->Call("LMSetDataPath", path).status, CallStatus::Ok);
        QVariantList adv{QStringLiteral("ADV"), QStringLiteral("Cap"), folder.path(), false, false, false};
        const CallResult refused = local->Call("SearchForFullAddressWithDialogueAdv", adv);
        EXPECT_EQ(refused.status, CallStatus::Ok);
        EXPECT_EQ(refused.value, QVariant(false));
    }
    args = {-1.0, 53.0, QString()};
    const CallResult untrapped = lookup->Call("GetPostZonAddressLongLat", args);
    EXPECT_EQ(untrapped.status, CallStatus::CallFailed);
    EXPECT_FALSE(untrapped.description.isEmpty());
    EXPECT_TRUE(lookup->Put("ShowHTTPcallsInDetailFlg", 0));
    EXPECT_TRUE(lookup->Put("PostZon_postcode", QStringLiteral("KV1 2AB")));
    EXPECT_EQ(lookup->Get("PostZon_postcode").toString(), "KV1 2AB");
    EXPECT_EQ(lookup->Invoke("GetVersion").value.toString(), "2.7.2");
    args = {52.0, 0.0, 53.0, 0.0};
    EXPECT_NEAR(lookup->Call("GetDistance", args).value.toDouble(), 111.19, 0.01);
}
