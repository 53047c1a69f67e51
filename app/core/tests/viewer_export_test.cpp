// The viewer's export: default names, the start with a fresh progress record, the refusal of
// an output that is the open document, and every outcome of a fake job.
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "support/viewer_fixture.h"

namespace tunsel::app {
namespace {

using testing::pages_pdf;
using testing::ViewerFixture;

// A job that reports two pages, then answers what the test asks; it honours the cancel flag.
ExportJob fake_job(ExportOutcome answer) {
  // The answer is captured by copy, so the job can run long after fake_job() has returned. A
  // raised cancel flag wins over the answer: the job then reports one of two pages as kept.
  return [answer](const ExportRequest& request, ExportProgress& progress) -> ExportOutcome {
    progress.page_total = 2;
    progress.current_page = 1;
    progress.fraction = 500'000;
    if (progress.cancel_requested) {
      return export_outcome::Cancelled{request.output, 1, 2};
    }
    return answer;
  };
}

// A viewer whose exports run only when a test says so. start_export() leaves a task with the
// recording services and the viewer stays in its running state until run_job() carries the task
// out. A test can therefore cancel, switch tabs or close a tab in between.
struct ExportFixture : ViewerFixture {
  ExportFixture() {
    viewer.export_job = fake_job(export_outcome::Saved{"o", UiMessage::key("Nothing was saved.")});
  }
  // Path and tab id are those of the active tab at the moment of the call, so a test has to
  // activate the right tab first.
  ExportRequest request(ExportKind kind, std::filesystem::path output) {
    ExportRequest r;
    r.settings.kind = kind;
    r.output = std::move(output);
    r.document_path = viewer.current().document_path;
    r.tab_id = viewer.active_tab_id();
    return r;
  }
  // Runs the newest started job as the window would, and hands its outcome back.
  void run_job() {
    // Needs at least one started export. Kind, tab and output come from the task and not from the
    // viewer, because the active tab may have changed since the start.
    ExportTask& task = services.exports.back();
    ExportOutcome outcome = task.job(task.request, *task.progress);
    viewer.finish_export(std::move(outcome), task.request.settings.kind, task.request.tab_id,
                         task.request.output);
  }
};

TEST(ViewerExport, SaveDialogProposesTheKindsNameBesideTheDocument) {
  ExportFixture f;
  f.open("flyer.pdf", 3);
  f.viewer.export_card_open = true;
  // Ink coverage appears twice because the JSON flag alone decides its extension. Separations get
  // a name without an extension.
  const struct {
    ExportKind kind;
    bool coverage_json;
    const char* name;
  } kinds[] = {{ExportKind::Separations, false, "flyer-separations"},
               {ExportKind::CompositeTiff, false, "flyer.tif"},
               {ExportKind::ProofImage, false, "flyer.png"},
               {ExportKind::InkCoverage, true, "flyer-coverage.json"},
               {ExportKind::InkCoverage, false, "flyer-coverage.csv"},
               {ExportKind::RipSafePdf, false, "flyer-fixed.pdf"},
               {ExportKind::TextToCurves, false, "flyer-curves.pdf"},
               {ExportKind::FlattenPdf, false, "flyer-flat.pdf"},
               {ExportKind::MinimumLineWidth, false, "flyer-lines.pdf"}};
  for (const auto& k : kinds) {
    ExportSettings choices;
    choices.kind = k.kind;
    choices.coverage_json = k.coverage_json;
    // The dialogs of this loop stay unanswered. An open save dialog does not block the next one,
    // so the newest entry belongs to this round.
    f.viewer.choose_export_path(choices);
    ASSERT_FALSE(f.services.save_dialogs.empty());
    EXPECT_EQ(f.services.save_dialogs.back().first, "/docs");
    EXPECT_EQ(f.services.save_dialogs.back().second, k.name);
  }
  EXPECT_FALSE(f.viewer.export_card_open);

  // The chosen path starts the export with the pages of the choice.
  ExportSettings all;
  all.kind = ExportKind::CompositeTiff;
  all.all_pages = true;
  f.viewer.choose_export_path(all);
  // Answering the dialog is what starts the export, and only this one was answered, hence a single
  // task after ten dialogs.
  f.services.save_answer("/out/x.tif");
  ASSERT_EQ(f.services.exports.size(), 1u);
  // Page indexes start at 0, so a three-page document gives 0, 1 and 2.
  EXPECT_EQ(f.services.exports[0].request.pages, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(f.services.exports[0].request.output, "/out/x.tif");

  // Nothing while one runs, nor for a minimum width that is not a positive number.
  const std::size_t dialogs = f.services.save_dialogs.size();
  f.viewer.choose_export_path(all);
  EXPECT_EQ(f.services.save_dialogs.size(), dialogs);
}

TEST(ViewerExport, ATabWithoutPathProposesDocumentInTheWorkingFolder) {
  ExportFixture f;
  f.viewer.add_document_tab("Scan", std::nullopt, pages_pdf(1));
  f.frame();
  ExportSettings lines;
  lines.kind = ExportKind::MinimumLineWidth;
  // A width of zero is turned down before the dialog appears, so the user is not asked for a path
  // that could not be used.
  lines.min_width_pt = 0;
  f.viewer.choose_export_path(lines);
  EXPECT_TRUE(f.services.save_dialogs.empty());
  lines.min_width_pt = 0.3;
  f.viewer.choose_export_path(lines);
  ASSERT_EQ(f.services.save_dialogs.size(), 1u);
  EXPECT_EQ(f.services.save_dialogs[0].first, ".");
  // Without a path the stem is "document", whatever the tab's title.
  EXPECT_EQ(f.services.save_dialogs[0].second, "document-lines.pdf");
}

TEST(ViewerExport, ProgressCancelAndEveryOutcome) {
  ExportFixture f;
  f.open("a.pdf");
  f.viewer.start_export(f.request(ExportKind::Separations, "/out/a-separations"));
  ASSERT_TRUE(f.viewer.export_running());
  // This handle leads to the same record the viewer writes to, so the cancel request below becomes
  // visible through it.
  const auto progress = std::get<export_state::Running>(f.viewer.export_state()).progress;
  EXPECT_EQ(progress->fraction, 0u);
  EXPECT_FALSE(progress->cancel_requested);
  // One at a time; dismissing does nothing while it runs.
  f.viewer.start_export(f.request(ExportKind::ProofImage, "/out/b.png"));
  f.viewer.dismiss_export();
  EXPECT_EQ(f.services.exports.size(), 1u);
  EXPECT_TRUE(f.viewer.export_running());

  // Cancelling raises a flag and nothing more. The state changes when the job has noticed the flag
  // and its outcome comes back through finish_export().
  f.viewer.cancel_export();
  EXPECT_TRUE(progress->cancel_requested);
  EXPECT_TRUE(f.viewer.export_running());  // until the job ends
  f.run_job();
  auto* kept = std::get_if<export_state::Cancelled>(&f.viewer.export_state());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(localize_message(kept->message, Language::English),
            "Export cancelled. Completed pages kept: 1 / 2.");
  // A cancelled export that kept pages still has something to show, so revealing works here,
  // unlike for the empty cancellation in the table below.
  f.viewer.reveal_export();
  EXPECT_EQ(f.services.revealed, (std::vector<std::filesystem::path>{"/out/a-separations"}));

  // The numbers are positions in the state variant: 0 idle, 1 running, 2 done, 3 cancelled, 4
  // failed. The saved outcome stands last because the check after the loop reads the finished
  // state.
  const struct {
    ExportOutcome outcome;
    std::size_t state;
    bool reveals;
  } outcomes[] = {
      {export_outcome::Cancelled{}, 3, false},
      {export_outcome::Failed{"disk full"}, 4, false},
      {export_outcome::Saved{"/out/a.png",
                             UiMessage::templ("Saved {0}.", std::vector<std::string>{"a.png"})},
       2, true},
  };
  for (const auto& o : outcomes) {
    f.services.revealed.clear();
    // The job must be set before the start, since run_job() runs the one held by the task. These
    // rounds also show that the progress record is fresh: with the cancel flag of the first export
    // still raised, the fake job would ignore its answer and report a cancellation.
    f.viewer.export_job = fake_job(o.outcome);
    // A new export may start over a cancelled or failed one without dismissing it first.
    f.viewer.start_export(f.request(ExportKind::ProofImage, "/out/a.png"));
    EXPECT_EQ(f.viewer.export_state().index(), 1u);
    f.run_job();
    EXPECT_EQ(f.viewer.export_state().index(), o.state);
    f.viewer.reveal_export();
    EXPECT_EQ(f.services.revealed.size(), o.reveals ? 1u : 0u);
  }
  EXPECT_EQ(std::get<export_state::Done>(f.viewer.export_state()).output, "/out/a.png");
  f.viewer.export_job = fake_job(export_outcome::Cancelled{});
  f.viewer.start_export(f.request(ExportKind::ProofImage, "/out/a.png"));
  f.run_job();
  EXPECT_EQ(localize_message(std::get<export_state::Cancelled>(f.viewer.export_state()).message,
                             Language::English),
            "Export cancelled. Nothing was saved.");
  // Once the job has ended, dismissing works and leads back to the idle state.
  f.viewer.dismiss_export();
  EXPECT_EQ(f.viewer.export_state().index(), 0u);
}

// A moving view writes a time into hold_until_ms of the running export's progress record. The
// frame after the movement does this, so each step needs a call to frame() before the value is
// read.
TEST(ViewerExport, AMovingViewHoldsTheRunningExportsBands) {
  ExportFixture f;
  f.open("a.pdf");
  f.viewer.zoom_in();
  // This frame takes in the zoom, so the first frame of the export finds nothing changed.
  f.frame();  // a view that moved before the export began holds nothing
  f.viewer.start_export(f.request(ExportKind::Separations, "/out/a-separations"));
  const auto progress = std::get<export_state::Running>(f.viewer.export_state()).progress;
  f.frame();
  f.frame();
  EXPECT_EQ(progress->hold_until_ms, 0) << "a still view";
  const struct {
    const char* move;
    void (*act)(Viewer&);
  } moves[] = {
      {"zoom", [](Viewer& v) { v.zoom_in(); }},
      {"page", [](Viewer& v) { v.next_page(); }},
      {"scroll", [](Viewer& v) { v.pan_unclamped(0, 40); }},
  };
  for (const auto& m : moves) {
    // Back to zero by hand, so a value above zero can only come from the coming frame and not from
    // the move before.
    progress->hold_until_ms = 0;
    m.act(f.viewer);
    f.frame();
    EXPECT_GT(progress->hold_until_ms, 0) << m.move;
    // The second frame has no new movement and must leave the zero alone: a move counts for one
    // frame.
    progress->hold_until_ms = 0;
    f.frame();
    EXPECT_EQ(progress->hold_until_ms, 0) << m.move << ", then still";
  }
}

TEST(ViewerExport, RipSafeStateStaysWithItsTab) {
  ExportFixture f;
  f.open("a.pdf");
  const std::uint64_t first = f.viewer.active_tab_id();
  // The last two numbers become the two changes and the remaining risk checked below. A count of 1
  // there is enough to set risk_left.
  f.viewer.export_job = fake_job(export_outcome::Saved{"/o.pdf", UiMessage::key("x"), 2, 1});
  f.viewer.start_export(f.request(ExportKind::RipSafePdf, "/o.pdf"));
  EXPECT_TRUE(std::holds_alternative<rip_safe::Running>(*f.viewer.rip_safe_export(first)));
  f.open("b.pdf");  // the first tab goes to the background while its job runs
  // The outcome carries the tab id of its request and reaches the first tab, although b.pdf is
  // active. The active tab keeps its empty state.
  f.run_job();
  const auto* done = std::get_if<rip_safe::Done>(f.viewer.rip_safe_export(first));
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->changes, 2u);
  EXPECT_TRUE(done->risk_left);
  EXPECT_TRUE(
      std::holds_alternative<rip_safe::None>(*f.viewer.rip_safe_export(f.viewer.active_tab_id())));

  // A failure is kept as well; a closed tab's state goes with it.
  f.viewer.click_tab(first);
  f.viewer.export_job = fake_job(export_outcome::Failed{"no"});
  f.viewer.start_export(f.request(ExportKind::RipSafePdf, "/o.pdf"));
  // The tab goes while its job is still running. The late outcome must not bring its state back,
  // so the lookup gives null, but the viewer's general export state still reports the failure.
  f.viewer.close_tab_by_id(first);
  f.run_job();
  EXPECT_EQ(f.viewer.rip_safe_export(first), nullptr);
  EXPECT_EQ(std::get<export_state::Failed>(f.viewer.export_state()).message, "no");
}

// Works on real files, because a symbolic link and a hard link can be recognised only by asking
// the file system.
TEST(ViewerExport, AnOutputThatIsTheOpenDocumentIsRefusedWhateverItsSpelling) {
  ExportFixture f;
  const auto dir = testing::fresh_folder("viewer_export");
  // The subfolder has to exist for the spelling with ".." to lead back to the document.
  std::filesystem::create_directories(dir / "sub");
  const auto doc = dir / "doc.pdf";
  const auto bytes = pages_pdf(1);
  testing::write_text(doc, std::string(bytes->begin(), bytes->end()));
  std::filesystem::create_symlink(doc, dir / "link.pdf");
  // A hard link has a path of its own that resolves to itself, so comparing cleaned-up paths would
  // miss it. The files themselves have to be compared.
  ASSERT_EQ(::link(doc.c_str(), (dir / "hard.pdf").c_str()), 0);
  f.viewer.open_path(doc);
  f.frame();
  ASSERT_TRUE(f.viewer.current().document);
  // The refusal is the fix tools' English sentence in every language.
  f.viewer.set_language_setting(Language::German);

  for (const auto& same : {doc, dir / "link.pdf", dir / "hard.pdf", dir / "sub" / ".." / "doc.pdf",
                           dir / "." / "doc.pdf"}) {
    for (ExportKind kind :
         {ExportKind::RipSafePdf, ExportKind::FlattenPdf, ExportKind::ProofImage}) {
      // The refusal comes before a task is queued, so no job ever gets the chance to open the
      // output and empty the document.
      f.viewer.start_export(f.request(kind, same));
      EXPECT_TRUE(f.services.exports.empty()) << same;
      const auto* failed = std::get_if<export_state::Failed>(&f.viewer.export_state());
      ASSERT_NE(failed, nullptr) << same;
      EXPECT_EQ(failed->message, "Choose a new PDF path. The input file cannot be overwritten.");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "doc-fixed.pdf"));
  EXPECT_EQ(testing::read_text(doc), std::string(bytes->begin(), bytes->end()));
  // A new name in the same folder is accepted, and the earlier refusal does not stand in the way.
  f.viewer.start_export(f.request(ExportKind::RipSafePdf, dir / "doc-fixed.pdf"));
  EXPECT_EQ(f.services.exports.size(), 1u);
}

}  // namespace
}  // namespace tunsel::app
