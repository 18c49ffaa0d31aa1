// The verbs of the record.

#include "tests/cli/BatchTool.h"
#include "tests/support/Processes.h"
#include "workbench/record/History.h"
#include "workbench/record/LocalStore.h"
#include "workbench/record/SessionJson.h"

#include <algorithm>
#include <filesystem>

namespace {

using record::ItemState;

record::ItemData bytes(std::initializer_list<std::uint8_t> front) {
    record::ItemData data{};
    std::ranges::copy(front, data.begin());
    return data;
}

class BatchHistory : public BatchTool {
protected:
    BatchHistory() {
        write("phone.nvmem", "10 0 d4fe02aabb\n20 0 05\n30 0 09\n50 0 01\n");
        write("ring.vrk", "NV_A,10,ReadWrite,<SIGNED_WORD,offset>#<BYTE,flag>#\nNV_LOCKED,20,ReadOnly,<BYTE,x>#\n"
                          "NV_B,30,ReadWrite,<BYTE,x>#\nNV_RF_NV_LOADED_DATE_I,50,ReadWrite Time,<DWORD,date>#\n");
        service(
            "\n[[port]]\nname = \"COM2\"\nmemory = \"COM2.nvmem\"\ninitial = \"phone.nvmem\"\nserial = "
            "\"0000000002\"\n[[port]]\nname = \"COM3\"\nmemory = \"COM3.nvmem\"\ninitial = \"phone.nvmem\"\nserial = "
            "\" \"\n");
        ::setenv("TZ", "UTC", 1);
    }
    ~BatchHistory() override { ::unsetenv("TZ"); }
    BatchHistory(const BatchHistory&) = delete;
    BatchHistory& operator=(const BatchHistory&) = delete;

    static record::Session session(char digit, record::SessionKind kind, const std::string& serial = "0000000001") {
        record::Session session;
        session.uuid = std::string(8, digit) + "-0000-4000-8000-000000000000";
        session.kind = kind;
        session.state = record::SessionState::kComplete;
        session.begun = *record::timeOfUtcText("2026-11-17T10:30:0" + std::string(1, digit) + ".000Z");
        session.port = "COM1";
        session.phone = {.serialNumber = serial, .model = "Sample", .softwareVersion = "1"};
        session.user = "anna";
        session.host = "bench";
        return session;
    }

    void add(const record::Session& session, const std::vector<record::SessionItem>& items) const {
        std::string told;
        record::openLocalStore(folder / "h", told)->add(session, items);
    }

    /// A read, and a write behind it that the record lacks a value of.
    void addReadAndWrite() const {
        add(session('1', record::SessionKind::kRead),
            {{.number = 10, .state = ItemState::kRead, .after = bytes({0xF4, 0xFF, 1, 0xCC})},
             {.number = 20, .state = ItemState::kRead, .after = bytes({5})},
             {.number = 30, .state = ItemState::kRead, .after = bytes({9})},
             {.number = 40, .state = ItemState::kNoValue, .status = 5},
             {.number = 50, .state = ItemState::kRead, .after = bytes({3})}});
        auto write = session('2', record::SessionKind::kWrite);
        write.asked = "set \x1b[31m10";
        write.note = std::string(500, 'n');
        add(write, {{.number = 30,
                     .state = ItemState::kVerified,
                     .before = bytes({7}),
                     .wanted = bytes({9}),
                     .after = bytes({9})},
                    {.number = 10, .state = ItemState::kNotKnown, .wanted = bytes({1}), .reason = "no\nanswer"}});
    }

    Outcome ask(const std::string& arguments) const {
        const bool takesRing = !arguments.starts_with("list") && !arguments.starts_with("import") &&
                               !arguments.starts_with("note") && !arguments.starts_with("prune");
        const bool takesService = arguments.starts_with("restore");
        return run("history " + arguments + " --history h" + (takesRing ? " --ring ring.vrk" : "") +
                   (takesService ? " --service Tessra.toml" : ""));
    }

    void expectValues(const std::string& port, const std::string& values) const {
        const Outcome read = run("read --port " + port + " --json j --quiet");
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(outputOf("cd '" + folder.path.string() +
                           "' && /usr/bin/python3 -c 'import json; print(*(i[\"raw\"][:8] for i in "
                           "json.load(open(\"j\"))[\"items\"][:3]))'"),
                  values + "\n");
    }
};

TEST_F(BatchHistory, SessionsAreListedAndShownWhateverTheyHold) {
    addReadAndWrite();
    EXPECT_EQ(ask("list").out, "2026-11-17 10:30:02  Sample 0000000001, 2 sessions\n");
    const Outcome list = ask("list --serial 0000000001 --since 2026-11-17");
    EXPECT_EQ(list.out.substr(0, 118), "2026-11-17 10:30:02  22222222  write by anna@bench, complete: 2 items, 1 "
                                       "changed; Sample 0000000001; nnnnnnnnnnnnnnnnn");
    EXPECT_LT(list.out.size(), 700U);
    EXPECT_TRUE(list.out.ends_with("\n2026-11-17 10:30:01  11111111  read by anna@bench, complete: 5 items, 0 changed; "
                                   "Sample 0000000001\n"));
    EXPECT_EQ(ask("list --since 2026-11-18").out, "");
    EXPECT_EQ(ask("list --since 2026-11-31").status + ask("list --since soon").status, 4);
    EXPECT_EQ(ask("list --limit 1 --sessions").err, "These are the newest 1; there may be more.\n");
    const std::string written = ask("show 2222").out;
    EXPECT_NE(written.find("\nAsked: set \\x1b[31m10\n"), std::string::npos) << written;
    EXPECT_TRUE(written.ends_with("30 NV_B  verified\n       x: 7 -> 9\n10 NV_A  not known: no\\x0aanswer\n"
                                  "       wanted, and not known to be there:\n       offset: 1\n       flag: 0\n"))
        << written;
    EXPECT_TRUE(ask("show 1111 --ids 30,40")
                    .out.ends_with("   30  NV_B  (readwrite)\n  [1]  BYTE          9  x\nno value: 40\n"));
    EXPECT_EQ(ask("show 3").err,
              "calvane-batch: The record has no session, or several, whose number begins with '3'.\n");
    EXPECT_EQ(ask("show 1111 --ids 30,9999").status, 7);
    EXPECT_EQ(ask("show 1111 --ids 30,9999").err, "calvane-batch: The session has no item 9999.\n");
    const std::string found = "(who wrote it is not known)\n";
    EXPECT_EQ(ask("item 30 --serial 0000000001").out,
              "30 NV_B of Sample 0000000001\n2026-11-17 10:30:01  11111111  found by a read by anna@bench " + found +
                  "       x: 9\n2026-11-17 10:30:02  22222222  found by a write by anna@bench " + found +
                  "       x: 9 -> 7\n"
                  "2026-11-17 10:30:02  22222222  write by anna@bench\n       x: 7 -> 9\n");
    EXPECT_EQ(ask("item 30 --serial none").status, 6);
}

TEST_F(BatchHistory, TheUnusualAmongThePhonesIsNamed) {
    for (int phone = 0; phone < 21; ++phone) {
        auto read = session('1', record::SessionKind::kRead, "A" + std::to_string(phone));
        read.uuid.replace(34, 2, std::to_string(10 + phone));
        const auto offset = static_cast<std::uint8_t>(phone == 20 ? 200 : phone);
        add(read, {{.number = 10, .state = ItemState::kRead, .after = bytes({offset, 0, phone == 3})}});
    }
    const Outcome all = ask("item 10");
    EXPECT_EQ(all.out, "10 NV_A of 21 phones\n  [1] offset: median 10, median absolute deviation 5\n"
                       "      unusual: Sample A20: 200\n  [2] flag: median 0, median absolute deviation 0\n"
                       "      unlike most: Sample A3: 1\n");
    EXPECT_EQ(all.err, "");
    EXPECT_EQ(ask("item 10 --model other").out.substr(0, 21), "10 NV_A of 0 phones\n ");
    for (const char* arguments : {"list", "list --sessions", "item 10", "item 10 --serial a3", "show 1111111"}) {
        ASSERT_EQ(ask(arguments +
                      std::string(arguments == std::string("show 1111111") ? "1-0000-4000-8000-000000000010" : "") +
                      " --json j")
                      .status,
                  0);
        EXPECT_EQ(outputOf("cd '" + folder.path.string() +
                           "' && /usr/bin/python3 -W ignore -m jsonschema -i j " CALVANE_SOURCE_DIR
                           "/docs/schema/history.json 2>&1"),
                  "")
            << arguments;
    }
}

TEST_F(BatchHistory, ValuesGoBackToTheSessionsPhoneAlone) {
    addReadAndWrite();
    const std::string told =
        "Restoring 2026-11-17 10:30:01  11111111  read by anna@bench, complete: 5 items, 0 changed; "
        "Sample 0000000001\nNot restored (read-only): 20.\n"
        "Not restored (set to the time of the write): 50.\n"
        "Not restored (the phone had no value): 40.\n";
    const std::string before = "d4fe02aa 05000000 09000000";
    const struct {
        const char* arguments;
        int status;
        std::string err;
        const char* port;
        std::string values;
    } rows[] = {
        {"restore 1111 --port COM2", 8,
         told +
             "calvane-batch: The phone on COM2 is Sample 0000000002, software 1.0, not Sample 0000000001. Nothing was "
             "written to it.\n",
         "COM2", before},
        {"restore 1111 --port COM3", 8,
         told + "calvane-batch: The phone on COM3 is unknown phone Sample, software 1.0, not Sample 0000000001. "
                "Nothing was written to it.\n",
         "COM3", before},
        {"restore 1111 --port COM1 --dry-run", 0,
         told + "2 to be written, 1 equal. Nothing was written.\nSkipped 1 item "
                "that the phone has already.\n",
         "COM1", before},
        {"restore 2222 --port COM1", 2, "", "COM1", before},
        {"restore 1111 --port COM1 --before", 2, "", "COM1", before},
        {"restore 1111 --port COM1 --ids 20", 7, "", "COM1", before},
        {"restore 1111 --port COM1 --ids 11", 7, "", "COM1", before},
        {"restore 1111", 2, "", "COM1", before},
        {"restore 2222 --port COM1 --before", 9, "", "COM1", "d4fe02aa 05000000 07000000"},
        {"restore 1111 --port COM1 --ids 30", 0, "", "COM1", before},
        {"restore 1111 --port COM1", 0, "", "COM1", "f4ff01cc 05000000 09000000"},
        {"restore 1111 --port COM2 --expect-serial 0000000002", 0, "", "COM2", "f4ff01cc 05000000 09000000"},
    };
    for (const auto& row : rows) {
        const Outcome outcome = ask(row.arguments);
        EXPECT_EQ(outcome.status, row.status) << row.arguments << outcome.err;
        EXPECT_EQ(row.err.empty() ? "" : outcome.err, row.err) << row.arguments;
        expectValues(row.port, row.values);
    }
    EXPECT_NE(readText(folder / "COM1.nvmem").find("\n50 "), std::string::npos);
    const Outcome again = ask("restore 1111 --port COM1");
    EXPECT_NE(again.err.find("nothing written"), std::string::npos) << "not the date alone: " << again.err;
    ASSERT_EQ(ask("restore 1111 --port COM1 --with-date").status, 0);
    EXPECT_NE(run("read --ids 50 --port COM1").out.find("DWORD         3 "), std::string::npos);
}

TEST_F(BatchHistory, APhoneWithoutANumberIsWrittenToWhereThatIsMeant) {
    auto read = session('1', record::SessionKind::kRead, "");
    read.port = "COM3";
    add(read, {{.number = 30, .state = ItemState::kRead, .after = bytes({1})}});
    EXPECT_EQ(ask("list").out, "2026-11-17 10:30:01  Sample without a serial number on COM3, 1 session\n");
    EXPECT_TRUE(ask("item 30 --port com3 --model Sample").out.ends_with("(who wrote it is not known)\n       x: 1\n"));
    EXPECT_EQ(ask("item 30 --port COM1").status, 6);
    EXPECT_EQ(ask("restore 1 --port COM3").status, 8);
    EXPECT_EQ(ask("restore 1 --port COM1 --unknown-phone").status, 8) << "this one has a number";
    expectValues("COM3", "d4fe02aa 05000000 09000000");
    const Outcome done = ask("restore 1 --port COM3 --unknown-phone");
    EXPECT_EQ(done.status, 0) << done.err;
    expectValues("COM3", "d4fe02aa 05000000 01000000");
}

TEST_F(BatchHistory, SessionsTravelAsFilesAndKeepTheirNotes) {
    addReadAndWrite();
    ASSERT_EQ(ask("export 1111 s.json").status, 0);
    ASSERT_EQ(run("history import s.json --history other").status, 0);
    EXPECT_EQ(run("history import s.json --history other").err,
              "'s.json' was in the record already: 5 items of Sample 0000000001.\n");
    EXPECT_EQ(run("history show 1111 --history other --ring ring.vrk").out, ask("show 1111").out);
    EXPECT_EQ(ask("export 2222 s.mox").status, 2) << "before or after";
    ASSERT_EQ(ask("export 2222 s.mox --before").status, 0);
    EXPECT_EQ(run("show s.mox").out, "   30  NV_B  (readwrite)\n  [1]  BYTE          7  x\n");
    EXPECT_EQ(ask("export 1111 s.mox").status, 6) << "it is there";
    EXPECT_EQ(ask("export 1111 s.txt").status, 2);
    EXPECT_EQ(ask("export 1111 h").status, 2);
    EXPECT_EQ(ask("note 1111 " + std::string(65537, 'n')).status, 2) << "no import would take it";
    ASSERT_EQ(ask("note 1111 'antenna exchanged'").status, 0);
    EXPECT_TRUE(ask("list --sessions").out.ends_with("; antenna exchanged\n"));
    EXPECT_EQ(ask("prune --keep soon").status, 2);
    ASSERT_EQ(ask("prune --keep 100y").status, 0);
    EXPECT_NE(ask("list").out, "");
    write("none", "");
    EXPECT_EQ(ask("import none").err, "calvane-batch: none: it is no object\n");
    EXPECT_EQ(run("history list --history missing").err, "calvane-batch: there is no record at 'missing'\n");
    write("rubbish", std::string(5000, 'x'));
    EXPECT_EQ(run("history list --history rubbish").status, 6);
    EXPECT_EQ(readText(folder / "rubbish"), std::string(5000, 'x')) << "who only looks leaves it where it is";
    EXPECT_EQ(run("history list --history postgresql://anna:secret@bench/db").status, 2) << "a password is no argument";
    expectRun("history lits", 2,
              "calvane-batch: unknown verb 'lits' of history; did you mean list? (calvane-batch "
              "history --help says more)\n");
    expectRun("read --only-port", 2,
              "calvane-batch: --only-port: 1 required TEXT missing (calvane-batch read --help says more)\n");
    expectRun("history", 2, "calvane-batch: no verb is given (calvane-batch history --help says more)\n");
}

TEST_F(BatchHistory, TheQuestionsOfTheDocumentationAreAnsweredAsPrinted) {
    addReadAndWrite();
    const std::string page = readText(CALVANE_SOURCE_DIR "/docs/history.md");
    const auto begin = page.find("#!/bin/bash");
    write("questions.sh", page.substr(begin, page.find("```", begin) - begin));
    std::filesystem::copy_file(CALVANE_BATCH, folder / "calvane-batch");
    std::filesystem::rename(folder / "ring.vrk", folder / "NV Decoder.vrk");
    std::filesystem::rename(folder / "h", folder / "History.sqlite");
    const auto answers = [&](const std::string& arguments) {
        return outputOf("cd '" + folder.path.string() + "' && PATH=$PWD:$PATH bash questions.sh " + arguments +
                        " 2>&1");
    };
    EXPECT_TRUE(answers("0000000001 30 2026-11-18 COM1")
                    .ends_with("\nThe record has no read of 0000000001 since 2026-11-18: nothing was put back.\n"));
    const std::string told = answers("0000000001 30 2026-11-17 COM1");
    EXPECT_TRUE(told.starts_with("2026-11-17 10:30:01  11111111  found by a read by anna@bench (who wrote it is not "
                                 "known)\n       x: 9\n30 NV_B of "))
        << told;
    for (const char* line :
         {"       x: 7 -> 9\n", "30 NV_B of 1 phone\n", "COM1 (Sample 0000000001): 2 written and verified.\n"}) {
        EXPECT_NE(told.find(line), std::string::npos) << told;
    }
}

} // namespace
