#include "unit/core/folder_workflow/runner_fixture.h"

namespace mcd::core {
namespace {

using namespace folder_runner_testing;

TEST_F(FolderRunnerTest, MergesDuplicatesSortsTheResultAndSavesTheCompletedState) {
    const std::string flagged = write("a/flagged.exe", "flagged");
    write("b/Flagged-Kopie.exe", "flagged");
    write("c/setup.exe", "flagged");
    const std::string clean = write("clean.exe", "clean");
    const std::string unknown = write("unknown.exe", "unknown");
    write("readme.txt", "no executable");
    service->add_known(flagged, 2);
    service->add_known(clean, 0);

    const FolderRunResult result = run();

    // Five EXE files with three different contents give three records and 5 - 3 = 2 duplicates.
    // readme.txt is not counted, and a hash shared by three files costs one request.
    ASSERT_EQ(result.records.size(), 3u);
    EXPECT_EQ(result.files_found, 5u);
    EXPECT_EQ(result.duplicates(), 2u);
    EXPECT_EQ(result.records[0].sha256(), flagged);
    EXPECT_EQ(result.records[0].status, "warning");
    EXPECT_EQ(result.records[0].detection_count(), 2u);
    EXPECT_THAT(result.records[0].paths, ElementsAre(root() / "a/flagged.exe", root() / "b/Flagged-Kopie.exe",
                                                     root() / "c/setup.exe"));
    EXPECT_EQ(result.records[1].status, "unknown");
    EXPECT_TRUE(result.records[1].skip_reason.empty());
    EXPECT_EQ(result.records[2].status, "clean");
    EXPECT_EQ(service->reports_asked(flagged), 1u);
    EXPECT_EQ(service->log.size(), 3u);
    EXPECT_EQ(
        result.message(),
        "Ordnerlauf abgeschlossen: 5 EXE-Dateien, 3 eindeutige Hashes, 0 Uploads, 1 mit Warnung, 1 ohne "
        "Warnung, 1 unbekannt, 0 Fehler.");

    const Json saved = state();
    EXPECT_EQ(saved["phase"], "completed");
    EXPECT_NE(saved["completed_at"], "");
    EXPECT_EQ(saved["files_found"], 5);
    EXPECT_EQ(saved["summary"], result.summary());
    // The saved members are walked in file order to check that the state holds the records in the
    // order of the result: warning, unknown, clean.
    std::vector<std::string> order;
    for (const auto& [sha, record] : saved["records"].items()) {
        order.push_back(sha);
    }
    EXPECT_THAT(order, ElementsAre(flagged, unknown, clean));
    EXPECT_EQ(FolderFileResult::from_dict(saved["records"][flagged]), result.records[0]);
    // The list goes by file name, not by verdict or content: of the three files with the flagged
    // hash only the one named as a copy is in it.
    EXPECT_THAT(saved["backup_named_files"], ElementsAre((root() / "b/Flagged-Kopie.exe").string()));
    // Answers reach the shared cache: known reports and the confirmed unknown.
    EXPECT_EQ(cache.get(flagged)->status, "warning");
    EXPECT_EQ(cache.get(unknown)->status, "unknown");

    // Each record was handed out once, as a decision of the query phase.
    EXPECT_EQ(handed.size(), 3u);
    EXPECT_EQ(progress.back().stage, "completed");
    EXPECT_EQ(progress.back().message, result.message());
    EXPECT_EQ(progress.back().percent, 100);
}

TEST_F(FolderRunnerTest, ReportsEachPhaseWithItsMessagesAndPercentages) {
    for (int i = 1; i <= 4; ++i) {
        service->add_known(write(std::string("f").append(std::to_string(i)).append(".exe"),
                                 std::string("content ").append(std::to_string(i))));
    }
    run();
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[0].message, "EXE-Dateien werden rekursiv gesucht: " + root().string());
    EXPECT_EQ(progress[0].percent, 1);
    std::vector<std::pair<std::string, int>> scan;
    for (const auto& p : progress) {
        if (p.stage == "scan") {
            scan.emplace_back(p.message, p.percent);
        }
    }
    // Files are reported in walk order (the listing's), so only the numbering and percentages are fixed.
    ASSERT_EQ(scan.size(), 6u);
    const std::vector<int> found_percents{7, 13, 18, 24};  // min(24, 2 + ⌊22 n / 4⌋)
    for (std::size_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(scan[n].first.rfind("[" + std::to_string(n) + "/4] EXE-Datei gefunden: f", 0), 0u)
            << scan[n].first;
        EXPECT_EQ(scan[n].second, found_percents[n - 1]);
    }
    // The phases estimate their own shares; what is shown never falls below what was shown before.
    EXPECT_EQ(scan[5], (std::pair<std::string, int>{"4 EXE-Dateien im Zielordner gefunden. (Vorab: 4)", 24}));
    std::vector<int> hash_percents;
    std::vector<int> query_percents;
    for (const auto& p : progress) {
        if (p.stage == "hash") {
            hash_percents.push_back(p.percent);
        }
        if (p.stage == "query" && p.message.rfind("[", 0) == 0) {
            query_percents.push_back(p.percent);
        }
    }
    EXPECT_THAT(hash_percents, ElementsAre(24, 24, 24, 25));  // 2 + ⌊23 i / 4⌋, not below the 24 of the scan
    EXPECT_THAT(query_percents, ElementsAre(35, 45, 55, 65));  // 25 + ⌊40 i / 4⌋
    EXPECT_THAT(messages("hash"), Contains("[1/4] Gefundene EXE: f1.exe (SHA-256-Scan)"));
    EXPECT_THAT(messages("query"),
                Contains("4 gefundene EXE → 4 eindeutige SHA-256; 0 Duplikate entfallen. 4 Hashes "
                         "werden jetzt bei VirusTotal abgefragt."));
    EXPECT_THAT(messages("query"), Contains("[2/4] Hash-Abfrage: f2.exe"));
}

TEST_F(FolderRunnerTest, UnchangedFolderWithFreshAnswersAsksNothingOnTheNextRun) {
    for (int i = 1; i <= 3; ++i) {
        service->add_known(write(std::string("f").append(std::to_string(i)).append(".exe"),
                                 std::string("content ").append(std::to_string(i))),
                           i - 1);
    }
    run();
    const std::size_t requests = service->log.size();
    clock.advance(3 * 86400.0);

    const FolderRunResult again = run();
    EXPECT_EQ(service->log.size(), requests);
    EXPECT_FALSE(again.resumed);  // the first run was completed and is now in the history
    EXPECT_THAT(messages("resume"), ElementsAre("[1/3] Fortgesetzt: f1.exe", "[2/3] Fortgesetzt: f2.exe",
                                                "[3/3] Fortgesetzt: f3.exe"));
    EXPECT_EQ(handed.size(), 3u);
    EXPECT_EQ(again.warnings(), 2u);
    EXPECT_EQ(store.list_runs().size(), 2u);
}

// A rerun that asks nothing writes its records once, when it completes; a run that asks has its records
// on disk before the first request goes out, so a stop during that request loses nothing.
TEST_F(FolderRunnerTest, ARerunThatAsksNothingWritesItsRecordsOnlyWhenItCompletes) {
    for (int i = 1; i <= 3; ++i) {
        service->add_known(write(std::string("f").append(std::to_string(i)).append(".exe"),
                                 std::string("content ").append(std::to_string(i))));
    }
    std::vector<Json> seen;  // the saved state whenever a file's turn comes in the query phase
    on_progress = [&](const std::string& stage, const std::string&) {
        if (stage == "query" || stage == "resume") {
            seen.push_back(*read_folder_state(store.state_path(root())));
        }
    };
    run();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back()["phase"], "query");
    EXPECT_EQ(seen.back()["records"].size(), 3u);

    seen.clear();
    const FolderRunResult again = run();
    ASSERT_EQ(seen.size(), 4u);  // the summary line and three settled files
    for (const Json& saved : seen) {
        EXPECT_EQ(saved["phase"], "hash");
        EXPECT_TRUE(saved["records"].empty());
    }
    const Json completed = state();
    EXPECT_EQ(completed["phase"], "completed");
    EXPECT_EQ(completed["records"].size(), 3u);
    EXPECT_FALSE(fs::exists(support::journal_path(store.state_path(root()))));
    EXPECT_EQ(*read_folder_state_records(store.state_path(root())), again.records);
}

TEST_F(FolderRunnerTest, OldAnswersAreAskedAgainAndNewerCacheEntriesAreTaken) {
    const std::string a = write("a.exe", "a");
    const std::string b = write("b.exe", "b");
    service->add_known(a);
    service->add_known(b);
    run();
    // The clock passes the 30 days after which an answer expires, so both stored answers are now
    // too old.
    clock.advance(31 * 86400.0);
    // Another run refreshed b in the meantime.
    cache.put(client->get_file_report(b), "clean");
    // The counts are taken only after the direct query for b, because that is a request as well.
    // What is compared is thus what the second run adds: one for a, none for b.
    const std::size_t before_a = service->reports_asked(a);
    const std::size_t before_b = service->reports_asked(b);
    run();
    EXPECT_EQ(service->reports_asked(a), before_a + 1);  // 31 days old: due
    EXPECT_EQ(service->reports_asked(b), before_b);      // the cache's answer is fresh
}

TEST_F(FolderRunnerTest, UploadsUnknownFilesAndWaitsForTheirAnalysis) {
    const std::string sha = write("neu/tool.exe", "fresh DETECT build");
    service->polls_to_complete = 2;
    const FolderRunResult result = run(/*allow_upload=*/true);
    ASSERT_EQ(result.records.size(), 1u);
    const FolderFileResult& record = result.records[0];
    EXPECT_EQ(record.status, "warning");
    EXPECT_TRUE(record.uploaded);
    EXPECT_EQ(record.analysis_id, "an-" + sha);
    EXPECT_EQ(result.uploads(), 1u);
    EXPECT_THAT(service->uploaded_hashes, ElementsAre(sha));
    EXPECT_EQ(service->count("GET", "/analyses/an-" + sha), 2u);
    EXPECT_THAT(messages("upload"), ElementsAre("Unbekannte eigene Datei wird hochgeladen: tool.exe"));
    EXPECT_THAT(messages("analysis"), ElementsAre("[1/1] Analyseergebnis: tool.exe"));
    EXPECT_THAT(client_messages, Contains("VirusTotal-Analyse: abgeschlossen"));
    ASSERT_EQ(handed.size(), 2u);  // uploaded, then analysed
    EXPECT_EQ(handed[0].status, "uploaded");
    EXPECT_EQ(handed[1].status, "warning");
    EXPECT_EQ(cache.get(sha)->status, "warning");
}

TEST_F(FolderRunnerTest, BackupOnlyUnknownFilesAreUploadedOnlyWhenNewestInTheirFolder) {
    // tool_backup.exe and tool_old.exe have the same content, so they form one record whose places
    // all look like copies. The hash kept here stands for both of them.
    const std::string old_copy = write("sich/tool_backup.exe", "old build");
    write("sich/tool_old.exe", "old build");
    const std::string newer = write("sich/tool_v2.0.exe", "newer build");
    // The times are set by hand because files written one after the other could be too close to
    // compare. tool_v2.0.exe keeps its time of writing and is clearly the newest in the folder, so
    // it is uploaded although its name carries a version.
    fs::last_write_time(root() / "sich/tool_backup.exe",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
    fs::last_write_time(root() / "sich/tool_old.exe",
                        fs::file_time_type::clock::now() - std::chrono::hours(47));

    // With uploads off nothing is decided about copies, so the unknown records must carry no skip
    // reason.
    const FolderRunResult without = run(false);
    for (const auto& record : without.records) {
        EXPECT_EQ(record.status, "unknown");
        EXPECT_TRUE(record.skip_reason.empty());
    }
    EXPECT_TRUE(service->uploaded_hashes.empty());

    const FolderRunResult with = run(true);
    EXPECT_THAT(service->uploaded_hashes, ElementsAre(newer));
    // The record is looked up by hash, since its place in the list depends on how the uploaded
    // file was judged.
    const auto skipped = std::find_if(with.records.begin(), with.records.end(),
                                      [&](const FolderFileResult& r) { return r.sha256() == old_copy; });
    ASSERT_NE(skipped, with.records.end());
    EXPECT_EQ(skipped->status, "unknown");
    EXPECT_EQ(skipped->skip_reason,
              "Upload ausgelassen: Alle Fundstellen wirken wie Sicherungs- oder Versionskopien.");
    EXPECT_FALSE(skipped->uploaded);
    // The not-found answers of the first run are recent: neither file is asked again before deciding.
    EXPECT_EQ(service->reports_asked(old_copy), 1u);
}

// A run leaves the shared cache as one plain file: whatever its answers put into the cache's journal is
// folded in when the run completes, and when the daily limit stops it.
TEST_F(FolderRunnerTest, TheCachesJournalIsFoldedWhenARunCompletesOrStopsAtTheDailyLimit) {
    const fs::path journal = dir / "vt-report-cache.json.journal";
    std::vector<std::string> hashes;
    for (int i = 1; i <= 40; ++i) {
        hashes.push_back(write(std::string("f").append(std::to_string(i)).append(".exe"),
                               std::string("content ").append(std::to_string(i))));
        if (i % 2 == 0) {
            service->add_known(hashes.back(), i % 4 == 0 ? 1 : 0);
        }
    }
    bool journal_seen = false;
    on_progress = [&](const std::string&, const std::string&) { journal_seen |= fs::exists(journal); };
    run();
    EXPECT_TRUE(journal_seen);  // answers went into the journal during the run
    EXPECT_FALSE(fs::exists(journal));
    const Json saved = *support::read_json_file(dir / "vt-report-cache.json");
    EXPECT_EQ(saved.size(), 40u);
    for (const auto& sha : hashes) {
        EXPECT_TRUE(saved.contains(sha)) << sha;
    }

    // Stopped by the daily limit after a few new answers.
    for (int i = 41; i <= 46; ++i) {
        hashes.push_back(write(std::string("f").append(std::to_string(i)).append(".exe"),
                               std::string("content ").append(std::to_string(i))));
    }
    clock.advance(31 * 86400.0);  // every answer is due again
    support::write_json_file(dir / "vt-api-quota.json",
                             Json{{"date_utc", support::utc_date(clock.now())}, {"requests", 476}},
                             {support::JsonLayout::one_line, true, {}});
    EXPECT_THROW(run(), VirusTotalQuotaExceeded);
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(support::read_json_file(dir / "vt-report-cache.json")->size(), 44u);
}

TEST_F(FolderRunnerTest, AnEmptyFileIsAskedButNeverUploadedAndSaysWhy) {
    const std::string empty = write("leer.exe", "");
    const std::string fresh = write("neu.exe", "fresh build");
    const FolderRunResult result = run(/*allow_upload=*/true);
    EXPECT_THAT(service->uploaded_hashes, ElementsAre(fresh));
    const auto skipped = std::find_if(result.records.begin(), result.records.end(),
                                      [&](const FolderFileResult& r) { return r.sha256() == empty; });
    ASSERT_NE(skipped, result.records.end());
    EXPECT_EQ(skipped->status, "unknown");
    EXPECT_FALSE(skipped->uploaded);
    EXPECT_EQ(skipped->skip_reason, "Upload ausgelassen: Die Datei ist leer (0 Byte).");
    EXPECT_EQ(service->reports_asked(empty), 1u);
}

TEST_F(FolderRunnerTest, DailyLimitStopsTheRunWhichResumesTheNextDay) {
    std::vector<std::string> hashes;
    for (int i = 1; i <= 4; ++i) {
        hashes.push_back(write(std::string("f").append(std::to_string(i)).append(".exe"),
                               std::string("content ").append(std::to_string(i))));
        service->add_known(hashes.back());
    }
    // Two requests left before the local limit of 480.
    support::write_json_file(dir / "vt-api-quota.json",
                             Json{{"date_utc", support::utc_date(clock.now())}, {"requests", 478}},
                             {support::JsonLayout::one_line, true, {}});
    try {
        run();
        ADD_FAILURE() << "the run did not stop";
    } catch (const VirusTotalQuotaExceeded& error) {
        EXPECT_GE(error.retry_after_seconds, 3600);
    }
    Json saved = state();
    EXPECT_EQ(saved["phase"], "quota");
    EXPECT_EQ(saved["completed_at"], "");
    EXPECT_TRUE(store.has_incomplete_run(root()));
    EXPECT_EQ(service->log.size(), 2u);

    clock.advance(86400.0);
    const FolderRunResult resumed = run();
    EXPECT_TRUE(resumed.resumed);
    EXPECT_EQ(resumed.clean(), 4u);
    // Once at the start: when the run began and how much of it is settled; then each settled file.
    EXPECT_THAT(messages("resume"),
                ElementsAre(::testing::MatchesRegex("Unterbrochener Lauf vom [0-9.]{10}, [0-9:]{5} wird "
                                                    "fortgesetzt; 2 von 4 Dateien sind bereits erledigt\\."),
                            "[1/4] Fortgesetzt: f1.exe", "[2/4] Fortgesetzt: f2.exe"));
    for (const auto& sha : hashes) {
        EXPECT_EQ(service->reports_asked(sha), 1u) << sha;  // settled records are not asked again
    }
}

// A run longer than the sampling age (7 days) and the expiry (30 days) must not ask its own answers again:
// 70 files at 2 requests a day take 35 daily runs, each file asked once. Without that rule the first
// days' answers are due again from day 31 on and are asked before the files never asked yet.
TEST_F(FolderRunnerTest, ARunResumedDailyForFiveWeeksAsksEachFileOnceAndCompletes) {
    constexpr int FILES = 70;
    std::vector<std::string> hashes;
    for (int i = 0; i < FILES; ++i) {
        hashes.push_back(write(std::string("f").append(std::to_string(1000 + i)).append(".exe"),
                               std::string("content ").append(std::to_string(i))));
        service->add_known(hashes.back());
    }
    make_client(2);
    EXPECT_EQ(runs_until_complete(1, 60), 35);
    std::size_t asked = 0;
    for (const auto& sha : hashes) {
        EXPECT_EQ(service->reports_asked(sha), 1u) << sha;
        asked += service->reports_asked(sha);
    }
    EXPECT_EQ(asked, static_cast<std::size_t>(FILES));
    EXPECT_EQ(state()["phase"], "completed");
}

TEST_F(FolderRunnerTest, FiveWeeksBetweenResumesStillFinishesInFourRuns) {
    std::vector<std::string> hashes;
    for (int i = 0; i < 20; ++i) {
        hashes.push_back(write(std::string("t").append(std::to_string(10 + i)).append(".exe"),
                               std::string("tool ").append(std::to_string(i))));
        service->add_known(hashes.back(), i % 3 == 0 ? 1 : 0);
    }
    make_client(5);
    EXPECT_EQ(runs_until_complete(35, 10), 4);
    EXPECT_EQ(service->log.size(), 20u);
    const Json saved = state();
    EXPECT_EQ(saved["phase"], "completed");
    EXPECT_EQ(saved["records"].size(), 20u);
}

TEST_F(FolderRunnerTest, AResumedRunAsksNewFilesBeforeRenewingExpiredAnswers) {
    // Two files answered 40 days ago in an earlier, completed run; three new ones join before the next.
    const std::string old_a = write("a.exe", "alt a");
    const std::string old_b = write("b.exe", "alt b");
    for (const auto& sha : {old_a, old_b}) {
        service->add_known(sha);
    }
    run();
    clock.advance(40 * 86400.0);
    std::vector<std::string> fresh;
    for (const char* name : {"c.exe", "d.exe", "e.exe"}) {
        fresh.push_back(write(name, std::string("neu ") + name));
        service->add_known(fresh.back());
    }
    // The limit of three equals the number of new files. If an expired answer were renewed first,
    // one of the new files would be left without a request that day.
    make_client(3);
    EXPECT_THROW(run(), VirusTotalQuotaExceeded);
    // Today's budget went to the three new files; the expired answers wait for the next day.
    for (const auto& sha : fresh) {
        EXPECT_EQ(service->reports_asked(sha), 1u);
    }
    // The count of 1 comes from the run 40 days earlier: nothing was asked for the old files
    // today, although their answers have expired.
    EXPECT_EQ(service->reports_asked(old_a), 1u);
    EXPECT_EQ(service->reports_asked(old_b), 1u);
    // The next day brings three new requests, enough for the two expired answers, and this run
    // ends without an exception.
    clock.advance(86400.0);
    run();
    EXPECT_EQ(service->reports_asked(old_a), 2u);
    EXPECT_EQ(service->reports_asked(old_b), 2u);
}

TEST_F(FolderRunnerTest, FileThatCannotBeHashedIsAScanErrorAndTheRunGoesOn) {
    service->add_known(write("a.exe", "a"));
    write("b.exe", "b");
    // The file disappears between the walk and its hashing (which starts on every core at once).
    on_progress = [&](const std::string& stage, const std::string& message) {
        if (stage == "scan" && message.find("im Zielordner gefunden") != std::string::npos) {
            fs::remove(root() / "b.exe");
        }
    };
    const FolderRunResult result = run();
    ASSERT_EQ(result.scan_errors.size(), 1u);
    EXPECT_EQ(result.scan_errors[0].rfind((root() / "b.exe").string() + ": ", 0), 0u);
    EXPECT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.errors(), 1u);
    EXPECT_EQ(state()["phase"], "completed-with-errors");
    EXPECT_EQ(state()["scan_errors"][0], result.scan_errors[0]);
}

// A subfolder removed by someone else after its parent was listed, while the walk is still on its way to
// it (here: when the walk reports the linked file beside it): the one walk notes it once, and the file in
// it is neither found nor counted.
TEST_F(FolderRunnerTest, VanishedSubfolderIsNotedOnce) {
    service->add_known(write("a.exe", "a"));
    write("weg/b.exe", "b");
    fs::create_symlink(root() / "a.exe", root() / "verweis.exe");
    on_progress = [&](const std::string& stage, const std::string& message) {
        if (stage == "scan" && message.rfind("Verknüpfte Datei übersprungen: ", 0) == 0) {
            fs::remove_all(root() / "weg");
        }
    };
    const FolderRunResult result = run();
    ASSERT_EQ(result.scan_errors.size(), 1u);
    EXPECT_THAT(result.scan_errors[0], HasSubstr("Ordner übersprungen: " + (root() / "weg").string()));
    EXPECT_EQ(result.files_found, 1u);
    EXPECT_THAT(messages("scan"), Contains("[1/1] EXE-Datei gefunden: a.exe"));
    EXPECT_THAT(messages("scan"), Contains("1 EXE-Dateien im Zielordner gefunden. (Vorab: 1)"));
    // One walk: the link is reported once too.
    EXPECT_THAT(
        messages("scan"),
        ::testing::Contains("Verknüpfte Datei übersprungen: " + (root() / "verweis.exe").string()).Times(1));
}

TEST_F(FolderRunnerTest, NonUtf8NamesAreHashedByTheirRealPathAndMatchedBackBySha) {
    // The bytes e9 and ff do not form valid UTF-8 here. The file system takes such a name, but
    // JSON text cannot hold it unchanged.
    const std::string odd_name = std::string("caf\xe9-\xff.exe");
    const std::string sha = write(odd_name, "odd");
    const std::string other = write("z.exe", "z");
    service->add_known(sha, 1);
    service->add_known(other);
    // With 479 requests already counted only one is left, so the first run stops between the two
    // files and its state has to be read back from disk.
    support::write_json_file(dir / "vt-api-quota.json",
                             Json{{"date_utc", support::utc_date(clock.now())}, {"requests", 479}},
                             {support::JsonLayout::one_line, true, {}});
    EXPECT_THROW(run(), VirusTotalQuotaExceeded);
    const std::string text = testing::read_file(store.state_path(root()));
    // Each invalid byte is stored as the replacement character, ef bf bd in UTF-8. The saved path
    // is therefore good for display but can no longer open the file.
    EXPECT_THAT(text, HasSubstr("caf\xef\xbf\xbd-\xef\xbf\xbd.exe"));
    EXPECT_TRUE(support::parse_json(text).has_value());

    clock.advance(86400.0);
    const FolderRunResult resumed = run();
    EXPECT_EQ(service->reports_asked(sha), 1u);
    ASSERT_EQ(resumed.records[0].sha256(), sha);
    // The resumed run has the path with its original bytes from its own walk and joins it to the
    // saved answer by hash. If it took the path from the state, the file would not be found.
    EXPECT_EQ(resumed.records[0].local_file.path, root() / odd_name);
    EXPECT_THAT(resumed.records[0].paths, ElementsAre(root() / odd_name));
    EXPECT_EQ(resumed.records[0].status, "warning");
}

TEST_F(FolderRunnerTest, GivenPathsReplaceTheWalk) {
    const std::string a = write("x/a.exe", "a");
    service->add_known(a);
    const fs::path scope = dir / "windows-runs/Anwendungsprogramme";  // names the run, need not exist
    // Three entries go in: a.exe twice and one file that does not exist. The repeated path is
    // dropped, which leaves 2 files found, of which one becomes a record and the missing one a
    // scan error.
    const FolderRunResult result = runner().run(
        scope, false, {}, 1800, true,
        std::vector<fs::path>{root() / "x/a.exe", root() / "x/a.exe", root() / "x/b-missing.exe"});
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress[1].message, "2 EXE-Dateien aus den Windows-Anwendungen übernommen.");
    EXPECT_EQ(progress[1].percent, 20);
    EXPECT_EQ(progress[2].message, "2 EXE-Dateien im Zielordner gefunden.");
    EXPECT_EQ(result.root, scope);
    EXPECT_EQ(result.files_found, 2u);
    EXPECT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.scan_errors.size(), 1u);
    // The state is filed under the given scope, not under the folder the files lie in, so such a
    // run has a state of its own.
    EXPECT_EQ(*result.state_path, store.state_path(scope));
}

TEST_F(FolderRunnerTest, RootThatIsNoFolderEndsTheRunWithAFileError) {
    // The root is gone before the run starts, so the walk fails as a whole. Unlike a vanished
    // subfolder this is not noted as a scan error but ends the run.
    fs::remove_all(root());
    EXPECT_THROW(run(), fs::filesystem_error);
    // An incomplete run exists even though no file was looked at, so the state is saved before the
    // walk begins.
    EXPECT_TRUE(store.has_incomplete_run(root()));
}

}  // namespace
}  // namespace mcd::core
