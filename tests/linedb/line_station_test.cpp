// The line database library against a real PostgreSQL server (the ctest
// fixture's throw-away cluster): the schema, leases across stations, the
// upload of a station's log exactly once, a serial number spent twice, and
// the read-only reader's report.
#include "pg_test_cluster.h"

#include "common/temp_dir.h"
#include "linedb/line_report.h"
#include "linedb/line_schema.h"
#include "linedb/line_station.h"
#include "production/trace_log.h"
#include "production/trace_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

namespace {

// A fresh database per test, owned by the station role; the reader gets
// what the README tells the administrator to grant.
class LineStation : public ::testing::Test {
  protected:
    void SetUp() override {
        FName = FCluster.FreshDatabase("t_");
        TPgConnection owner(FCluster.Admin() + " dbname=" + FName);
        owner.ExecScript(
            "GRANT CONNECT ON DATABASE " + FName +
            " TO line_reader;"
            "GRANT USAGE ON SCHEMA public TO line_reader;"
            "ALTER DEFAULT PRIVILEGES FOR ROLE station IN SCHEMA public GRANT SELECT ON TABLES TO "
            "line_reader;");
    }
    TLineStation Station(const std::string& Name, std::uint64_t Lease = 3) const {
        return TLineStation({FCluster.Station(FName), Name, "default", Lease});
    }
    // One part's record with serial number Value of the default series.
    static nlohmann::ordered_json Part(std::uint64_t Value, std::int64_t Lease, bool Passed = true) {
        TTraceRecord r;
        r.Time = "2026-12-11T10:00:00+01:00";
        r.Host = "bench";
        r.Program = "norvoisp-cli";
        r.Device = "24C02";
        r.Unit = 1;
        r.Serial = TTraceSerial{static_cast<std::uint32_t>(Value), 0x40, {0, 0, 1}};
        r.SerialSeries = "default";
        r.SerialLease = Lease;
        r.Passed = Passed;
        r.Failure = Passed ? "" : "EEPROM: Verify Failed at 0040h";
        return TraceRecordJson(r);
    }
    long long Count(const std::string& Sql) const {
        TPgConnection db(FCluster.Station(FName));
        return db.Exec(Sql).Int(0, 0);
    }

    TTestCluster FCluster;
    TTempDir FDir{"linedb"};
    std::string FName;
    const TSerialRange FRange{100, 1, 0xFFFFFF};
};

TEST_F(LineStation, LeasesOfTwoStationsNeverOverlapAndAnUnspentNumberOfAnExpiredLeaseIsAGap) {
    TLineStation a = Station("A"), b = Station("B");
    std::vector<std::uint64_t> fromA, fromB;
    for (int i = 0; i < 3; ++i)
        fromA.push_back(a.NextSerial(FDir.File("a.lease"), FRange).Value);
    for (int i = 0; i < 4; ++i)
        fromB.push_back(b.NextSerial(FDir.File("b.lease"), FRange).Value);
    EXPECT_EQ(fromA, (std::vector<std::uint64_t>{100, 101, 102}));
    EXPECT_EQ(fromB, (std::vector<std::uint64_t>{103, 104, 105, 106})) << "B's second lease after its first";
    // A logged 100 and 102; the part with 101 never ended (a crash).
    const std::int64_t lease = ReadSerialLease(FDir.File("a.lease"))->Id;
    TTraceLog log(FDir.File("a.jsonl"));
    log.Append(Part(100, lease));
    log.Append(Part(102, lease, false));
    EXPECT_EQ(a.Upload(log.FileName()).Uploaded, 2);
    EXPECT_EQ(a.NextSerial(FDir.File("a.lease"), FRange).Value, 109u) << "a new lease, the old one expired";
    TPgConnection db(FCluster.Station(FName));
    const auto report = LineReport(db, {});
    // B's first lease expired with none of its parts in the database: gaps
    // too (a record uploaded later takes its number out of the gaps).
    EXPECT_EQ(report["serial_gaps"].dump(), R"([{"series":"default","first":101,"last":101,"count":1},)"
                                            R"({"series":"default","first":103,"last":105,"count":3}])");
    EXPECT_EQ(report["serials_used"].dump(), R"([{"series":"default","first":100,"last":100,"count":1},)"
                                             R"({"series":"default","first":102,"last":102,"count":1}])");
    EXPECT_EQ(Count("SELECT count(*) FROM serial_leases WHERE closed_as = 'expired'"), 2);
    TTraceLog logB(FDir.File("b.jsonl"));
    logB.Append(Part(104, ReadSerialLease(FDir.File("b.lease"))->Id - 1));
    b.Upload(logB.FileName());
    EXPECT_EQ(LineReport(db, {})["serial_gaps"].dump(),
              R"([{"series":"default","first":101,"last":101,"count":1},)"
              R"({"series":"default","first":103,"last":103,"count":1},)"
              R"({"series":"default","first":105,"last":105,"count":1}])");

    // A lease left in the state file is spent first, without the database.
    TLineStation away({"host=" + FDir.Path() + " dbname=none", "A", "default", 3});
    EXPECT_EQ(away.NextSerial(FDir.File("a.lease"), FRange).Value, 110u);
    EXPECT_EQ(away.NextSerial(FDir.File("a.lease"), FRange).Value, 111u);
    try {
        away.NextSerial(FDir.File("a.lease"), FRange);
        FAIL() << "a used-up lease without the database";
    } catch (const EISPException& e) {
        EXPECT_NE(
            std::string(e.what()).find("the station's lease of series \"default\" is used up and no new one "
                                       "can be had: The line database host="),
            std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadSerialLease(FDir.File("a.lease"))->Next, 112u) << "nothing taken by the failure";

    // Another step, or a series used up, is refused.
    EXPECT_THROW(a.Lease({100, 2, 0xFFFFFF}, std::nullopt), EISPException);
    try {
        a.Lease({100, 1, 110}, std::nullopt);
        a.Lease({100, 1, 110}, std::nullopt);
        FAIL() << "a used-up series";
    } catch (const EISPException& e) {
        EXPECT_NE(std::string(e.what()).find("Serial numbers of series \"default\" used up"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(LineStation, ALogIsUploadedExactlyOnceWhateverTheMarkSays) {
    TLineStation a = Station("A", 100);
    TTraceLog log(FDir.File("a.jsonl"));
    std::int64_t lease = a.Lease(FRange, std::nullopt).Id;
    for (std::uint64_t n : {100, 101, 102})
        log.Append(Part(n, lease, n != 101));
    EXPECT_EQ(a.Upload(log.FileName()).Uploaded, 3);
    EXPECT_EQ(a.Upload(log.FileName()).Uploaded, 0);
    // A line being written is not a record yet.
    { std::ofstream(log.FileName(), std::ios::app) << R"({"record":"part","ti)"; }
    EXPECT_EQ(a.Upload(log.FileName()).Uploaded, 0);
    log.Append(Part(103, lease)); // repairs the torn line (a "torn" record, not uploaded)
    log.Append(Part(104, lease));
    // Without its mark, or with one from another station, the whole log is read again.
    std::filesystem::remove(log.FileName() + ".uploaded");
    EXPECT_EQ(a.Upload(log.FileName()).Uploaded, 2);
    EXPECT_EQ(Count("SELECT count(*) FROM parts"), 5);
    EXPECT_EQ(Count("SELECT count(*) FROM serials"), 5);
    EXPECT_EQ(Count("SELECT max(seq) FROM parts"), 6) << "seq is the record's line, the torn one counted";
    // A new log under the same station name is refused, not merged.
    std::filesystem::remove(log.FileName());
    std::filesystem::remove(log.FileName() + ".uploaded");
    for (std::uint64_t n : {110, 111, 112, 113, 114, 115, 116})
        log.Append(Part(n, lease));
    try {
        a.Upload(log.FileName());
        FAIL() << "another log under the same name";
    } catch (const ELineDbError& e) {
        EXPECT_NE(std::string(e.what()).find("holds another record as part 6 of station A"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Count("SELECT count(*) FROM parts"), 5);
}

TEST_F(LineStation, ASerialNumberSpentTwiceIsALoudErrorAndStopsTheUpload) {
    TLineStation a = Station("A", 10), b = Station("B", 10);
    const std::int64_t lease = a.Lease(FRange, std::nullopt).Id;
    TTraceLog logA(FDir.File("a.jsonl")), logB(FDir.File("b.jsonl"));
    logA.Append(Part(100, lease));
    a.Upload(logA.FileName());
    logB.Append(Part(105, lease)); // before it: uploaded
    logB.Append(Part(100, lease)); // a number A spent
    logB.Append(Part(106, lease)); // after it: held back
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            b.Upload(logB.FileName());
            FAIL() << "a serial number spent twice";
        } catch (const ELineDbError& e) {
            EXPECT_TRUE(e.UniqueViolation());
            EXPECT_NE(
                std::string(e.what()).find(
                    "Serial number 100 of series \"default\" is spent twice: by station A (part 1) and by "
                    "station B (part 2 of " +
                    logB.FileName() + ")"),
                std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(Count("SELECT count(*) FROM parts WHERE station = 'B'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM serials WHERE number = 100"), 1);
}

TEST_F(LineStation, TheSchemaIsMigratedOnceAndTheReaderNeedsNoMore) {
    {
        TPgConnection reader(FCluster.Reader(FName));
        try {
            LineReport(reader, {});
            FAIL() << "no tables yet";
        } catch (const EISPException& e) {
            EXPECT_NE(std::string(e.what()).find("has no line tables yet"), std::string::npos) << e.what();
        }
    }
    // Stations starting together migrate once.
    std::vector<std::thread> starts;
    for (const char* name : {"A", "B", "C", "D"})
        starts.emplace_back([this, name] { Station(name).Open(); });
    for (auto& t : starts)
        t.join();
    EXPECT_EQ(Count("SELECT count(*) FROM norvoisp_schema"), LineSchemaVersion());
    Station("A").Open();
    EXPECT_EQ(Count("SELECT count(*) FROM norvoisp_schema"), LineSchemaVersion());

    TLineStation a = Station("A", 10);
    TTraceLog log(FDir.File("a.jsonl"));
    log.Append(Part(100, a.Lease(FRange, std::nullopt).Id, false));
    a.Upload(log.FileName());
    TPgConnection reader(FCluster.Reader(FName));
    const auto report = LineReport(reader, {});
    EXPECT_EQ(report["parts_failed"], 1);
    EXPECT_EQ(report["failures"][0]["failure"], "EEPROM: Verify Failed at 0040h");
    EXPECT_EQ(report["failures"][0]["time"], "2026-12-11T09:00:00Z");
    try {
        reader.Exec("INSERT INTO serial_series (name, next_number, step) VALUES ('x', 1, 1)");
        FAIL() << "the reader wrote";
    } catch (const ELineDbError& e) {
        EXPECT_NE(std::string(e.what()).find("permission denied"), std::string::npos) << e.what();
    }
    EXPECT_THROW(LineReport(reader, {std::string("yesterday-ish"), std::nullopt}), EISPException);
    EXPECT_EQ(LineReport(reader, {std::string("2026-12-12"), std::nullopt})["parts_failed"], 0);
    EXPECT_EQ(LineReport(reader, {std::nullopt, std::string("B")})["parts_failed"], 0);

    // A database newer than the program is left alone.
    TPgConnection(FCluster.Station(FName)).Exec("INSERT INTO norvoisp_schema (version) VALUES (99)");
    try {
        Station("A").Open();
        FAIL() << "a newer schema";
    } catch (const EISPException& e) {
        EXPECT_NE(std::string(e.what()).find("has schema version 99, newer than this program's"),
                  std::string::npos)
            << e.what();
    }
}

TEST(LineConnection, APasswordIsNeverShown) {
    EXPECT_EQ(RedactedConnection("host=/x user=s password=secret dbname=line"),
              "host=/x user=s password=*** dbname=line");
    EXPECT_EQ(RedactedConnection("host=/x password='se cret' dbname=line"),
              "host=/x password=*** dbname=line");
    EXPECT_EQ(RedactedConnection("postgresql://station:secret@db.line/line?sslmode=require"),
              "postgresql://station:***@db.line/line?sslmode=require");
    EXPECT_EQ(RedactedConnection("postgresql://db.line/line?user=s&password=secret"),
              "postgresql://db.line/line?user=s&password=***");
    EXPECT_EQ(RedactedConnection("service=line"), "service=line");
}

} // namespace
