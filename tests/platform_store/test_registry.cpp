#include "platform/store/registry.h"
#include "platform/store/storefile.h"

#include "store_fixture.h"
#include "tests/support/require_root.h"

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korval::store;

namespace {

constexpr uid_t NobodyId = 65534;

RegistryValue Text(const QString &text, ValueType type = ValueType::String)
{
    RegistryValue v;
    v.type = type;
    v.text = text;
    return v;
}

// Runs `body` as an ordinary user, for whom the machine-wide store is not writable: as
// ourselves when we are one, else in a child process that has given up root.
void AsOrdinaryUser(const std::function<void()> &body)
{
    if (::geteuid() != 0) {
        body();
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0)
            ::_exit(2);
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the part run as an ordinary user failed";
}

class RegistryTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        machine = dir.filePath("machine");
        user = dir.filePath("user");
        qputenv("KORVAL_MACHINE_REGISTRY", QFile::encodeName(machine));
        qputenv("KORVAL_USER_REGISTRY", QFile::encodeName(user));
    }
    void TearDown() override
    {
        // Give the folders back to us so that the temporary folder can be removed.
        for (const QString &top : {machine, user}) {
            QDirIterator it(top, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            ::chmod(QFile::encodeName(top).constData(), 0755);
            while (it.hasNext())
                ::chmod(QFile::encodeName(it.next()).constData(), 0755);
        }
        qunsetenv("KORVAL_MACHINE_REGISTRY");
        qunsetenv("KORVAL_USER_REGISTRY");
        TempFolderTest::TearDown();
    }

    QString machine;
    QString user;
};

TEST_F(RegistryTest, KeyPathsAndNamesCompareWithoutCase)
{
    ASSERT_TRUE(WriteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "InstVer", Text("2")));
    auto v = ReadValue(Root::LocalMachine, "software\\ADRELLO", "instver");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->text, "2");

    // A write in another case replaces the one value instead of making a second.
    ASSERT_TRUE(WriteValue(Root::LocalMachine, "Software\\adrello\\", "INSTVER", Text("3")));
    EXPECT_EQ(ReadValue(Root::LocalMachine, "\\SOFTWARE\\\\Adrello", "InstVer")->text, "3");
    EXPECT_EQ(FilesUnder(machine), QStringList{"software/adrello/@instver"});
    // The file keeps the type and the name as last written, then the data.
    EXPECT_EQ(ReadBytes(machine + "/software/adrello/@instver"), QByteArray("REG_SZ\tINSTVER\n3"));
}

TEST_F(RegistryTest, TypesAndTextsSurvive)
{
    RegistryValue dword;
    dword.type = ValueType::Dword;
    dword.dword = 0xFFFFFFFFu;
    const QString text = QString::fromUtf8("Stra\xc3\x9f" "e\r\nzwei\tTab ") + QChar(0) + "x";
    ASSERT_TRUE(WriteValue(Root::CurrentUser, "Software\\T", "s", Text(text)));
    ASSERT_TRUE(WriteValue(Root::CurrentUser, "Software\\T", "e", Text("%PATH%", ValueType::ExpandString)));
    ASSERT_TRUE(WriteValue(Root::CurrentUser, "Software\\T", "d", dword));
    ASSERT_TRUE(WriteValue(Root::CurrentUser, "Software\\T", "", Text("default value")));

    auto s = ReadValue(Root::CurrentUser, "Software\\T", "s");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type, ValueType::String);
    EXPECT_EQ(s->text, text);
    auto e = ReadValue(Root::CurrentUser, "Software\\T", "e");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, ValueType::ExpandString);
    EXPECT_EQ(e->text, "%PATH%");  // never expanded
    auto d = ReadValue(Root::CurrentUser, "Software\\T", "d");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, ValueType::Dword);
    EXPECT_EQ(d->dword, 0xFFFFFFFFu);
    EXPECT_EQ(ReadValue(Root::CurrentUser, "Software\\T", "")->text, "default value");
}

TEST_F(RegistryTest, MissingKeysValuesAndRootsGiveNothing)
{
    ASSERT_TRUE(WriteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "PATH", Text("/opt/x")));
    EXPECT_FALSE(ReadValue(Root::LocalMachine, "SOFTWARE\\Other", "PATH"));
    EXPECT_FALSE(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "Missing"));
    // The two roots are separate stores.
    EXPECT_FALSE(ReadValue(Root::CurrentUser, "SOFTWARE\\Adrello", "PATH"));
    EXPECT_FALSE(ReadValue(static_cast<Root>(0x80000003u), "SOFTWARE\\Adrello", "PATH"));
    EXPECT_FALSE(WriteValue(static_cast<Root>(0x80000003u), "SOFTWARE\\Adrello", "PATH", Text("x")));
}

TEST_F(RegistryTest, BrokenValueFilesAreUnreadable)
{
    const QString folder = machine + "/software/adrello";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QList<QByteArray> broken = {
        "", "REG_SZ", "REG_BINARY\tx\nabc", "REG_DWORD\tx\nabc", "REG_DWORD\tx\n4294967296",
        "REG_DWORD\tx\n-1",
    };
    for (const QByteArray &content : broken) {
        QFile f(folder + "/@x");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        EXPECT_FALSE(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "x")) << content.constData();
    }
    QFile big(folder + "/@big");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("REG_SZ\tbig\n" + QByteArray(2 * 1024 * 1024, 'a'));
    big.close();
    EXPECT_FALSE(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "big"));
}

TEST_F(RegistryTest, OverlayTakesOrdinaryUsersWritesAndIsReadFirst)
{
    // Written while the machine-wide store is writable: it lands there.
    ASSERT_TRUE(WriteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "PATH", Text("machine")));
    ASSERT_TRUE(WriteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "Other", Text("kept")));
    EXPECT_EQ(FilesUnder(machine), (QStringList{"software/adrello/@other", "software/adrello/@path"}));
    EXPECT_EQ(ModeOf(machine + "/software/adrello/@path"), 0644u);
    ASSERT_TRUE(QDir().mkpath(user));
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(QFile::encodeName(user).constData(), NobodyId, NobodyId), 0);
    else
        for (const QString &d : {machine, machine + "/software", machine + "/software/adrello"})
            ::chmod(QFile::encodeName(d).constData(), 0555);

    AsOrdinaryUser([&] {
        EXPECT_EQ(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "PATH")->text, "machine");
        ASSERT_TRUE(WriteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "PATH", Text("user")));
        EXPECT_EQ(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "PATH")->text, "user");
        EXPECT_EQ(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "Other")->text, "kept");
        EXPECT_EQ(FilesUnder(user), QStringList{"hklm/software/adrello/@path"});
        EXPECT_EQ(ModeOf(user + "/hklm/software/adrello/@path"), 0600u);
        EXPECT_EQ(ModeOf(user + "/hklm/software/adrello"), 0700u);
        EXPECT_EQ(ModeOf(user + "/hklm"), 0700u);
        // A value that only the machine-wide store holds cannot be removed by this user.
        EXPECT_FALSE(DeleteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "Other"));
    });
    EXPECT_EQ(ReadBytes(machine + "/software/adrello/@path"), QByteArray("REG_SZ\tPATH\nmachine"));

    // Once the machine-wide store takes the write again, the overlay's copy is dropped.
    for (const QString &d : {machine, machine + "/software", machine + "/software/adrello"})
        ::chmod(QFile::encodeName(d).constData(), 0755);
    ASSERT_TRUE(WriteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "PATH", Text("again")));
    EXPECT_EQ(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "PATH")->text, "again");
    EXPECT_EQ(FilesUnder(user), QStringList{});
    EXPECT_TRUE(DeleteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "PATH"));
    EXPECT_FALSE(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "PATH"));
}

TEST_F(RegistryTest, CurrentUserLivesInTheUsersFolderOnly)
{
    ASSERT_TRUE(WriteValue(Root::CurrentUser, "Software\\Policies", "NoMobilityCenter", Text("1")));
    EXPECT_EQ(FilesUnder(user), QStringList{"hkcu/software/policies/@nomobilitycenter"});
    EXPECT_FALSE(QDir(machine).exists());
    EXPECT_EQ(ModeOf(user + "/hkcu/software/policies/@nomobilitycenter"), 0600u);
    EXPECT_EQ(ModeOf(user + "/hkcu/software/policies"), 0700u);
    EXPECT_TRUE(DeleteValue(Root::CurrentUser, "Software\\Policies", "NoMobilityCenter"));
    EXPECT_FALSE(ReadValue(Root::CurrentUser, "Software\\Policies", "NoMobilityCenter"));
    EXPECT_TRUE(DeleteValue(Root::CurrentUser, "Software\\Policies", "NoMobilityCenter"));
}

TEST_F(RegistryTest, NamesNeverLeaveTheStore)
{
    ASSERT_TRUE(WriteValue(Root::CurrentUser, "..\\..\\etc\\.", "pass/wd", Text("x")));
    ASSERT_TRUE(WriteValue(Root::CurrentUser, "@key", "..", Text("y")));
    ASSERT_TRUE(WriteValue(Root::CurrentUser, "a%2Fb", QString("nul") + QChar(0) + "\n", Text("z")));
    EXPECT_EQ(FilesUnder(dir.path()),
              (QStringList{"user/hkcu/%2E./%2E./etc/%2E/@pass%2Fwd", "user/hkcu/%40key/@%2E.",
                           "user/hkcu/a%252fb/@nul%00%0A"}));
    EXPECT_EQ(ReadValue(Root::CurrentUser, "..\\..\\ETC\\.", "PASS/WD")->text, "x");
    EXPECT_EQ(ReadValue(Root::CurrentUser, "@KEY", "..")->text, "y");
    // "%" is escaped too, so "a%2Fb" and "a/b" are different keys.
    EXPECT_FALSE(ReadValue(Root::CurrentUser, "a/b", QString("nul") + QChar(0) + "\n"));
    EXPECT_EQ(ReadValue(Root::CurrentUser, "A%2fB", QString("NUL") + QChar(0) + "\n")->text, "z");
}

TEST_F(RegistryTest, ReplacementIsAtomic)
{
    ASSERT_TRUE(WriteValue(Root::CurrentUser, "K", "v", Text(QString(3000, 'o'))));
    const QString file = user + "/hkcu/k/@v";
    const int old = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    ASSERT_GE(old, 0);
    ASSERT_TRUE(WriteValue(Root::CurrentUser, "K", "v", Text("new")));
    // A reader that opened the old value still reads all of it; the new one is a new file.
    QByteArray oldContent(4000, '\0');
    const ssize_t n = ::read(old, oldContent.data(), oldContent.size());
    ::close(old);
    EXPECT_EQ(oldContent.left(n), "REG_SZ\tv\n" + QByteArray(3000, 'o'));
    EXPECT_EQ(ReadBytes(file), QByteArray("REG_SZ\tv\nnew"));
    EXPECT_EQ(FilesUnder(user), QStringList{"hkcu/k/@v"});  // no temporary file left
}

TEST_F(RegistryTest, FifoValuesAndStaleTemporaryFilesAreHandled)
{
    // Left by replacements cut short: an ended writer's, in the overlay and the machine store.
    const QString ended = QString::number(EndedProcessId());
    PlantFile(user + "/hklm/software/adrello/.tmp-" + ended + "-a1B2c3", 30);
    PlantFile(machine + "/software/adrello/.tmp-" + ended + "-d4E5f6", 30);
    PlantFile(machine + "/software/adrello/.tmp-" + ended + "-g7H8i9", 0);  // too young
    const QString fifo = user + "/hklm/software/adrello/@i";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList notices;
    detail::SetNoticeHandler([&](const QString &text) { notices << text; });
    ASSERT_TRUE(WriteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "PATH", Text("/opt/a")));
    EXPECT_EQ(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "i"), std::nullopt);
    detail::SetNoticeHandler({});
    EXPECT_EQ(notices, QStringList{"store: passed over " + fifo + ": not a regular file"});
    EXPECT_EQ(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "PATH")->text, "/opt/a");
    EXPECT_EQ(FilesUnder(user), QStringList{"hklm/software/adrello/@i"});
    EXPECT_EQ(FilesUnder(machine), (QStringList{"software/adrello/.tmp-" + ended + "-g7H8i9", "software/adrello/@path"}));
}

TEST_F(RegistryTest, StoreFoldersComeFromTheEnvironment)
{
    EXPECT_EQ(MachineRegistryDir(), machine);
    EXPECT_EQ(UserRegistryDir(), user);
    qunsetenv("KORVAL_MACHINE_REGISTRY");
    qunsetenv("KORVAL_USER_REGISTRY");
    EXPECT_EQ(MachineRegistryDir(), "/var/lib/adrello/registry");
    EXPECT_EQ(UserRegistryDir(), dir.filePath("config") + "/adrello/registry");
}

} // namespace

namespace {

void WriteFile(const QString &path, const QByteArray &bytes, unsigned mode)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

TEST_F(RegistryTest, PolicyValuesComeFromTheMachineStoreOnly)
{
    ASSERT_TRUE(WriteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "AdminServerURL", Text("https://machine.example")));
    ASSERT_TRUE(WriteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "SettingsMasterPassword", Text("MASTERKEY")));
    // A user's overlay that names the passwords and the service address, as any user can write it.
    const QString overlay = user + "/hklm/software/adrello/";
    WriteFile(overlay + "@adminserverurl", "REG_SZ\tAdminServerURL\nhttp://evil.example", 0600);
    WriteFile(overlay + "@settingsmasterpassword", "REG_SZ\tSettingsMasterPassword\nMINE", 0600);
    WriteFile(overlay + "@localmodepassword", "REG_SZ\tLocalModePassword\nMINE", 0600);
    WriteFile(overlay + "@path", "REG_SZ\tPATH\n/home/me", 0600);

    EXPECT_EQ(ReadValue(Root::LocalMachine, "software\\adrello", "AdminServerURL")->text, "https://machine.example");
    EXPECT_TRUE(SecretMatches(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "SettingsMasterPassword")->text, "masterkey"));
    EXPECT_FALSE(SecretMatches(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "SettingsMasterPassword")->text, "MINE"));
    EXPECT_FALSE(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "LocalModePassword"));
    // Other values still look in the overlay first.
    EXPECT_EQ(ReadValue(Root::LocalMachine, "SOFTWARE\\Adrello", "PATH")->text, "/home/me");

    // An ordinary user's write of a policy value goes nowhere: the overlay would be ignored.
    for (const QString &d : {machine, machine + "/software", machine + "/software/adrello"})
        ::chmod(QFile::encodeName(d).constData(), 0555);
    QFile::remove(overlay + "@localmodepassword");
    ::chmod(QFile::encodeName(user).constData(), 0777);
    for (const QString &d : {user + "/hklm", user + "/hklm/software", user + "/hklm/software/adrello"})
        ::chmod(QFile::encodeName(d).constData(), 0777);
    AsOrdinaryUser([&] {
        EXPECT_FALSE(WriteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "LocalModePassword", Text("MINE")));
        EXPECT_FALSE(QFile::exists(overlay + "@localmodepassword"));
    });
}

TEST_F(RegistryTest, SecretsAreKeptAsSaltedHashesTheUsersCanVerify)
{
    ASSERT_TRUE(WriteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "SettingsMasterPassword", Text("MasterKey")));
    const QString file = machine + "/software/adrello/@settingsmasterpassword";
    const QByteArray bytes = ReadBytes(file);
    EXPECT_TRUE(bytes.startsWith("REG_SZ\tSettingsMasterPassword\n$pbkdf2-sha256$600000$")) << bytes.constData();
    EXPECT_FALSE(bytes.toUpper().contains("MASTERKEY"));
    EXPECT_EQ(ModeOf(file), 0644u);  // the users' programs verify against it
    const Secret secret = ReadSecret("SOFTWARE\\Adrello", "SettingsMasterPassword");
    ASSERT_EQ(secret.state, Secret::Set) << secret.why.toStdString();
    const QString stored = secret.stored;
    EXPECT_TRUE(SecretMatches(stored, "masterkey"));
    EXPECT_TRUE(SecretMatches(stored, "MASTERKEY"));
    EXPECT_FALSE(SecretMatches(stored, "masterke"));
    EXPECT_FALSE(SecretMatches(stored, ""));
    EXPECT_FALSE(SecretMatches(stored, stored));  // the stored form is no password
    // The same password twice is stored with a different salt.
    ASSERT_TRUE(WriteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "SettingsMasterPassword", Text("MasterKey")));
    EXPECT_NE(ReadBytes(file), bytes);

    // A hash written with the earlier work factor (20,000 iterations) still verifies.
    const QString older = "$pbkdf2-sha256$20000$c2l4dGVlbiBieXRlIHNsdA==$wqrOvov80KwzuJIU1WUktjQv5pOCrPMExNaMixOBUlw=";
    EXPECT_TRUE(SecretMatches(older, "clerkpass"));
    EXPECT_FALSE(SecretMatches(older, "clerkpas"));
}

// An administrator lays the passwords in clear by hand, with the owner, group and mode of his
// choice; the first start of a program that may write the store replaces them by their hashes
// and keeps all three, so that every user's program can still verify them.
TEST_F(RegistryTest, AClearSecretBecomesItsHashAsLaid)
{
    const QString folder = machine + "/software/adrello/";
    const QString master = folder + "@settingsmasterpassword", local = folder + "@localmodepassword";
    WriteFile(master, "REG_SZ\tSettingsMasterPassword\nclerkpass", 0644);
    WriteFile(local, "REG_SZ\tLocalModePassword\nlocalpass\n", 0604);
    if (::geteuid() == 0) {  // laid for another owner and group than the program that rewrites it
        ASSERT_EQ(::chown(QFile::encodeName(local).constData(), NobodyId, NobodyId), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(local).constData(), &before), 0);

    HashClearSecrets();
    for (const QString &path : {master, local}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(ReadBytes(path).contains("\n$pbkdf2-sha256$600000$")) << ReadBytes(path).constData();
        EXPECT_FALSE(ReadBytes(path).toUpper().contains("\nCLERKPASS") || ReadBytes(path).toUpper().contains("\nLOCALPASS"));
    }
    EXPECT_EQ(ModeOf(master), 0644u);
    EXPECT_EQ(ModeOf(local), 0604u);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(local).constData(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_TRUE(SecretMatches(ReadSecret("SOFTWARE\\Adrello", "SettingsMasterPassword").stored, "CLERKPASS"));
    EXPECT_TRUE(SecretMatches(ReadSecret("SOFTWARE\\Adrello", "LocalModePassword").stored, "localpass"));
    // Written again through the store: still as laid.
    ASSERT_TRUE(WriteValue(Root::LocalMachine, "SOFTWARE\\Adrello", "LocalModePassword", Text("other")));
    EXPECT_EQ(ModeOf(local), 0604u);
    ASSERT_EQ(::stat(QFile::encodeName(local).constData(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_TRUE(SecretMatches(ReadSecret("SOFTWARE\\Adrello", "LocalModePassword").stored, "OTHER"));

    KORVAL_REQUIRE_ROOT_OR_SKIP("needs root to verify as an ordinary user");
    // An ordinary user's program verifies the hashes, and one that cannot write the store
    // verifies a clear secret as it stands (and leaves it).
    WriteFile(local, "REG_SZ\tLocalModePassword\nlocalpass", 0644);
    AsOrdinaryUser([&] {
        HashClearSecrets();
        EXPECT_TRUE(ReadBytes(local).endsWith("\nlocalpass"));
        EXPECT_TRUE(SecretMatches(ReadSecret("SOFTWARE\\Adrello", "SettingsMasterPassword").stored, "clerkpass"));
        EXPECT_TRUE(SecretMatches(ReadSecret("SOFTWARE\\Adrello", "LocalModePassword").stored, "localpass"));
    });
}

// A secret that is there but cannot be read or is damaged is told apart from one that is not
// set: only the latter lets a shipped default apply.
TEST_F(RegistryTest, ASecretThatCannotBeReadIsNotAnAbsentOne)
{
    const QString file = machine + "/software/adrello/@localmodepassword";
    EXPECT_EQ(ReadSecret("SOFTWARE\\Adrello", "LocalModePassword").state, Secret::Absent);
    const struct {
        const char *what;
        QByteArray bytes;
    } damaged[] = {
        {"no header line", "clerkpass"},
        {"an unknown type", "REG_BINARY\tLocalModePassword\nclerkpass"},
        {"a number", "REG_DWORD\tLocalModePassword\n12"},
        {"a hash cut short", "REG_SZ\tLocalModePassword\n$pbkdf2-sha256$600000$c2FsdA=="},
        {"a hash with no count", "REG_SZ\tLocalModePassword\n$pbkdf2-sha256$x$c2FsdA==$c2FsdA=="},
        {"a hash of a wrong length", "REG_SZ\tLocalModePassword\n$pbkdf2-sha256$20000$c2FsdA==$c2FsdA=="},
    };
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.what);
        WriteFile(file, c.bytes, 0644);
        const Secret secret = ReadSecret("SOFTWARE\\Adrello", "LocalModePassword");
        EXPECT_EQ(secret.state, Secret::Unreadable);
        EXPECT_FALSE(secret.why.isEmpty());
    }
    QFile::remove(file);
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
    EXPECT_EQ(ReadSecret("SOFTWARE\\Adrello", "LocalModePassword").state, Secret::Unreadable);
    QFile::remove(file);

    KORVAL_REQUIRE_ROOT_OR_SKIP("needs root to read as a user the file is closed to");
    WriteFile(file, "REG_SZ\tLocalModePassword\nclerkpass", 0640);
    AsOrdinaryUser([&] {
        const Secret secret = ReadSecret("SOFTWARE\\Adrello", "LocalModePassword");
        EXPECT_EQ(secret.state, Secret::Unreadable);
        EXPECT_TRUE(secret.why.contains("Permission denied")) << secret.why.toStdString();
    });
    // A folder on the way that the user cannot search hides nothing either.
    ::chmod(QFile::encodeName(file).constData(), 0644);
    ::chmod(QFile::encodeName(machine + "/software/adrello").constData(), 0700);
    AsOrdinaryUser([&] { EXPECT_EQ(ReadSecret("SOFTWARE\\Adrello", "LocalModePassword").state, Secret::Unreadable); });
}
