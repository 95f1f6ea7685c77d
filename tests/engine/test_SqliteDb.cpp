/*
 * Exercises the SqliteDb wrapper on a fresh file in a temporary directory for each test. It covers
 * values bound as parameters and read back with their kinds, failures raised as KelvorError with
 * SQLite's message, nested SqliteTransaction scopes, snapshots, statements that outlive their
 * connection, parameter names, the look-up behind exists, and the header check. SetUp opens
 * a.sqlite and creates table t before every test body. In t, k numbers the rows, and the declared
 * types of n, r, s, b and x decide how a bound Value comes back.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KelvorError.h"
#include "SqliteDb.h"

using ::testing::HasSubstr;

namespace {

class SqliteDbTest : public ::testing::Test {
protected:
    // Runs before each test body; a failed open stops the fixture there, and t has one column for
    // each declared type plus x, which has none.
    void SetUp() override {
        ASSERT_TRUE(db.open(path()));
        db.executeScript(QStringLiteral(
            "CREATE TABLE t (k INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER, r DOUBLE, "
            "s VARCHAR(50), b BOOLEAN, x)"));
    }
    // Every name resolves inside the one temporary directory, so extra files a test opens or
    // snapshots stay beside a.sqlite, the default that SetUp opens.
    QString path(const char* name = "a.sqlite") const { return dir.filePath(QLatin1String(name)); }

    // Declared before db, so db is destroyed first and its connection is gone before the directory
    // is removed.
    QTemporaryDir dir;
    SqliteDb db;
};

}  // namespace

TEST_F(SqliteDbTest, ValuesTravelThroughBoundParametersWithTheirTypes) {
    struct Case {
        const char* name;
        const char* column;
        Value in;
        Value out;
        Value::Kind kind;
    };
    // Quotes, a semicolon, a comment marker and non-ASCII letters must come back unchanged, which
    // holds only while text is bound rather than pasted into the SQL.
    const QString tricky = QStringLiteral("it's \"x\"; DROP TABLE t; -- Ωμέγα");
    // The out and kind fields differ from in where the column's type converts: 7 into DOUBLE r
    // reads back as 7.0, 5 into BOOLEAN b reads back as true, and true into the untyped x reads
    // back as the number 1.
    const Case cases[] = {
        {"null", "n", Value(), Value(), Value::Kind::Null},
        {"whole number", "n", Value(42), Value(42), Value::Kind::Number},
        {"large whole number", "n", Value(qint64(1) << 52), Value(qint64(1) << 52),
         Value::Kind::Number},
        {"fraction", "r", Value(-3.25), Value(-3.25), Value::Kind::Number},
        {"whole number into double", "r", Value(7), Value(7.0), Value::Kind::Number},
        {"text", "s", Value(tricky), Value(tricky), Value::Kind::Text},
        {"digits stay text", "s", Value(QStringLiteral("0012")), Value(QStringLiteral("0012")),
         Value::Kind::Text},
        {"true", "b", Value(true), Value(true), Value::Kind::Bool},
        {"false", "b", Value(false), Value(false), Value::Kind::Bool},
        {"number into BOOLEAN", "b", Value(5), Value(true), Value::Kind::Bool},
        {"Boolean elsewhere is 1", "x", Value(true), Value(1), Value::Kind::Number},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString column = QLatin1String(c.column);
        // Each insert makes a new row, and lastInsertRowId picks that row, so a value from an
        // earlier case never answers a later one.
        db.execute(QStringLiteral("INSERT INTO t (%1) VALUES (?)").arg(column), {c.in});
        const Value read = db.scalar(QStringLiteral("SELECT %1 FROM t WHERE k = ?").arg(column),
                                     {Value(db.lastInsertRowId())});
        EXPECT_EQ(read, c.out);
        EXPECT_EQ(read.kind(), c.kind);
    }
    // Eleven cases give eleven rows, because the null case inserts a row too.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t")).toNumber(), 11);
}

TEST_F(SqliteDbTest, FailuresThrowWithSQLitesText) {
    try {
        // An unknown column is reported by prepare itself, and the message must carry SQLite's own
        // wording.
        db.prepare(QStringLiteral("SELECT missingcol FROM t"));
        ADD_FAILURE() << "prepared";
    } catch (const KelvorError& e) {
        EXPECT_THAT(e.text().toStdString(), HasSubstr("no such column: missingcol"));
    }
    // Too few and too many bound values both throw, and so does a duplicate primary key met while
    // the statement runs.
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO t (n) VALUES (?)"), {}), KelvorError);
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO t (n) VALUES (?)"), {Value(1), Value(2)}),
                 KelvorError);
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO t (k) VALUES (1), (1)")), KelvorError);
    db.close();
    // Once closed, the connection throws on a query rather than returning nothing.
    EXPECT_THROW(db.query(QStringLiteral("SELECT 1")), KelvorError);

    SqliteDb missing;
    QString error;
    // With true as the second argument, a file that does not exist is not opened: open returns
    // false, fills the error text and leaves the object closed.
    EXPECT_FALSE(missing.open(path("none.sqlite"), true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(missing.isOpen());
}

TEST_F(SqliteDbTest, ATransactionCommitsOrRollsBackWhole) {
    {
        SqliteTransaction tx(db);
        db.execute(QStringLiteral("INSERT INTO t (n) VALUES (1)"));
        // Committed before the scope ends, so row 1 stays.
        tx.commit();
    }
    try {
        SqliteTransaction tx(db);
        db.execute(QStringLiteral("INSERT INTO t (n) VALUES (2)"));
        // This throws before commit is reached, so the destructor of tx ends the transaction
        // uncommitted and row 2 disappears along with it.
        db.execute(QStringLiteral("INSERT INTO nowhere VALUES (3)"));
        tx.commit();
    } catch (const KelvorError&) {
    }
    EXPECT_EQ(db.query(QStringLiteral("SELECT n FROM t")), QList<QList<Value>>({{Value(1)}}));
}

// A transaction inside another is a part of it: its rollback undoes only its own rows, its
// commit waits for the outer one, and the outer rollback undoes everything.
TEST_F(SqliteDbTest, ATransactionInsideAnotherIsAPartOfIt) {
    // Queries again on each call, so every comparison sees the table as it is at that moment.
    const auto rows = [&] { return db.query(QStringLiteral("SELECT n FROM t ORDER BY n")); };
    for (const bool outerCommits : {false, true}) {
        SCOPED_TRACE(outerCommits);
        // Emptying the table lets both passes of the loop start from no rows.
        db.execute(QStringLiteral("DELETE FROM t"));
        {
            SqliteTransaction outer(db);
            db.execute(QStringLiteral("INSERT INTO t (n) VALUES (1)"));
            {
                // Left without commit, this inner scope undoes only row 2.
                SqliteTransaction inner(db);
                db.execute(QStringLiteral("INSERT INTO t (n) VALUES (2)"));
            }
            {
                SqliteTransaction inner(db);
                db.execute(QStringLiteral("INSERT INTO t (n) VALUES (3)"));
                inner.commit();
            }
            // Inside the outer transaction, row 3 is already visible after the inner commit.
            EXPECT_EQ(rows(), QList<QList<Value>>({{Value(1)}, {Value(3)}}));
            if (outerCommits) outer.commit();
        }
        EXPECT_EQ(rows(), outerCommits ? QList<QList<Value>>({{Value(1)}, {Value(3)}})
                                       : QList<QList<Value>>());
    }
}

TEST_F(SqliteDbTest, SnapshotHoldsCommittedDataOnlyAndLeavesTheConnectionOpen) {
    db.execute(QStringLiteral("INSERT INTO t (n) VALUES (1)"));
    SqliteDb writer;
    ASSERT_TRUE(writer.open(path()));
    // A second connection holds an uncommitted insert, so row 2 exists only inside that open
    // transaction when the snapshot is taken.
    SqliteTransaction pending(writer);
    writer.execute(QStringLiteral("INSERT INTO t (n) VALUES (2)"));

    db.snapshotTo(path("snap.sqlite"));
    EXPECT_TRUE(db.isOpen());
    SqliteDb snap;
    ASSERT_TRUE(snap.open(path("snap.sqlite"), true));
    EXPECT_EQ(snap.query(QStringLiteral("SELECT n FROM t")), QList<QList<Value>>({{Value(1)}}));

    // A snapshot never overwrites a file that holds something.
    EXPECT_THROW(db.snapshotTo(path("snap.sqlite")), KelvorError);
}

// The statement still steps after db.close(), so closing the connection does not invalidate
// statements already handed out.
TEST_F(SqliteDbTest, AStatementMayOutliveTheConnection) {
    db.execute(QStringLiteral("INSERT INTO t (n) VALUES (1)"));
    SqliteStatement stmt = db.prepare(QStringLiteral("SELECT n FROM t"));
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(stmt.step());
    EXPECT_EQ(stmt.column(0), Value(1));
}

TEST_F(SqliteDbTest, ParametersAreListedWithTheirNames) {
    SqliteStatement stmt =
        db.prepare(QStringLiteral("UPDATE t SET n = :n, s = ? WHERE k = :Old_k AND r = :n"));
    // A repeated name is one parameter.
    ASSERT_EQ(stmt.parameterCount(), 3);
    // Parameters are numbered from 1, so :n is 1, the nameless ? is 2 and :Old_k is 3; the
    // nameless one and index 4, past the count, both give an empty string.
    EXPECT_EQ(stmt.parameterName(1), QStringLiteral(":n"));
    EXPECT_EQ(stmt.parameterName(2), QString());
    EXPECT_EQ(stmt.parameterName(3), QStringLiteral(":Old_k"));
    EXPECT_EQ(stmt.parameterName(4), QString());
}

// A look-up keeps its statement: its answers follow the table, a failed call leaves it
// usable, and a reopened connection prepares it afresh.
TEST_F(SqliteDbTest, ExistsFollowsTheTableAndTheConnection) {
    // The second parameter excludes one key, so passing the inserted row's own key 1 finds
    // nothing.
    const QString sql = QStringLiteral("SELECT k FROM t WHERE n = ? AND k <> ?");
    EXPECT_FALSE(db.exists(sql, {Value(5), Value(-1)}));
    db.execute(QStringLiteral("INSERT INTO t (n) VALUES (5)"));
    EXPECT_TRUE(db.exists(sql, {Value(5), Value(-1)}));
    EXPECT_FALSE(db.exists(sql, {Value(5), Value(1)})) << "its own row is left out";
    // One value for two parameters throws, yet the next call with both values still answers.
    EXPECT_THROW(db.exists(sql, {Value(5)}), KelvorError);
    EXPECT_TRUE(db.exists(sql, {Value(5), Value(-1)}));
    db.close();
    EXPECT_THROW(db.exists(sql, {Value(5), Value(-1)}), KelvorError);
    // A new file with its own table t: the look-up is prepared against the new connection and sees
    // that table empty.
    ASSERT_TRUE(db.open(path("b.sqlite")));
    db.executeScript(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, n INTEGER)"));
    EXPECT_FALSE(db.exists(sql, {Value(5), Value(-1)}));
}

TEST(SqliteHeader, OnlyTheSixteenByteMagicCounts) {
    // Only the first sixteen bytes decide: the magic with its zero byte followed by anything
    // passes, while the 15-byte magic without that byte, another format's header and empty input
    // all fail.
    EXPECT_TRUE(HasSqliteHeader(QByteArray("SQLite format 3\0rest", 20)));
    EXPECT_FALSE(HasSqliteHeader(QByteArray("SQLite format 3")));
    EXPECT_FALSE(HasSqliteHeader(QByteArray("\0\1\0\0Standard Jet DB", 19)));
    EXPECT_FALSE(HasSqliteHeader(QByteArray()));
}

// Database files come from outside: every connection distrusts the file's schema and refuses
// statements that would corrupt the file on purpose.
TEST_F(SqliteDbTest, ConnectionsDistrustTheSchemaAndRunDefensive) {
    // The connection reports trusted_schema as 0.
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA trusted_schema")), Value(0));
    db.executeScript(QStringLiteral("PRAGMA writable_schema = ON"));
    EXPECT_THROW(db.execute(QStringLiteral("UPDATE sqlite_schema SET sql = 'CREATE TABLE t (x)' "
                                           "WHERE name = 't'")),
                 KelvorError);
    // The refused schema write changed nothing: t still lists its six columns.
    EXPECT_EQ(db.query(QStringLiteral("SELECT name FROM pragma_table_info('t')")).size(), 6);
}
