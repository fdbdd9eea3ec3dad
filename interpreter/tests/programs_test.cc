// C# programs compiled with mcs and run end to end by cilrun: their printed output and exit code
// are checked against what the programs print on the reference platform.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Drives the cilrun executable as a child process and judges it only by its exit status and the
// text it writes. Each test builds a command line from a compiled module, an entry point and
// options, hands it to one helper that runs it through the shell, and compares the returned text
// and status. The table-driven test reads its expected text from files; the others search for
// fragments or compare with literals. The tests share no mutable state, so they can run in any
// order. The paths of the executable, the modules and the expected files are macros that must be
// defined when this is compiled.
struct RunResult {
  std::string output;
  int exit_code;
};

// Runs cilrun; standard error joins the output when asked for, else it is dropped.
RunResult RunCilrun(const std::string& arguments, bool with_errors = false) {
  // The shell splits this string at spaces, which is how one `arguments` string can carry options,
  // the module, the entry point and the entry point's own arguments.
  std::string command =
      std::string(CILRUN_PATH) + " " + arguments + (with_errors ? " 2>&1" : " 2>/dev/null");
  FILE* pipe = popen(command.c_str(), "r");
  // -1 marks a run without a normal exit. WEXITSTATUS yields 0 to 255, so no expected code can
  // match it by accident.
  RunResult run{"", -1};
  if (!pipe) return run;
  char buffer[4096];
  // fread returns 0 only at end of file or on an error, which ends the loop. Appending by count
  // rather than as a C string keeps zero bytes in the output.
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
  // pclose waits for the child and yields its status. The pipe is drained first, so a child with
  // much output is not cut off while still writing.
  int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Reads the whole file without skipping whitespace, so the comparison covers each space and
// newline. A file that cannot be opened reads as an empty string, which then fails to match a
// program that prints anything.
std::string Expected(const std::string& name) {
  std::ifstream in(std::string(PROGRAMS_DIR) + "/" + name + ".expected");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One row of the reference table. `name` is both the stem of the .expected file and the label on a
// failure; `exit_code` is the value after the system has cut it to eight bits.
struct Program {
  const char* name;
  const char* entry;
  int exit_code;
};

TEST(ProgramsTest, OutputMatchesTheReference) {
  // A process status keeps only the low eight bits of what the program returns, so a result of 285
  // is seen as 285 % 256 = 29.
  const Program programs[] = {
      {"calls", "Programs.Calls::Run", 25},
      {"values", "Programs.Values::Run", 0},
      {"collections", "Programs.Collections::Run", 285 % 256},
      {"number_lists", "Programs.Numbers.NumberLists::Run", 7},
      {"number_tables", "Programs.Numbers.NumberTables::Run", 16},
      {"text", "Programs.Text::Run", 16},
      {"frames", "Programs.Frames::Run", 10},
      {"generics", "Programs.Generics::Run", 3},
      {"idioms", "Programs.Idioms::Run", 30},
      {"borrows", "Programs.Borrows::Run", 0},
      {"handlers", "Programs.Handlers::Run", 44},
      {"chance", "Programs.Chance::Run", 52},
      {"suits", "Programs.Suits::Run", 2},
      {"generic_methods", "Programs.GenericMethods::Run", 2},
      {"reflection", "Programs.Reflected.Reflection::Run", 5},
      {"semantics", "Programs.Semantics::Run", 0},
      {"callbacks", "Programs.Native.Callbacks::Run", 4},
      {"library", "Programs.Library.Members::Run", 0},
      {"game_deal", "Programs.Games.Dealing::Run", 4},
      {"game_scheduler", "Programs.Games.Coroutines::Run", 0},
      {"game_report", "Programs.Games.Report::Run", 5},
      {"game_grid", "Programs.Games.GridSearch::Run", 18},
      {"game_keys", "Programs.Games.StructureKeys::Run", 12},
      {"release", "Programs.Release::Run", 7},
      {"memory", "Programs.Memory::Run", 9},
      {"members", "Programs.Members.Run::Main", 0},
      {"filters", "Programs.Filters::Run", 32},
      {"events", "Programs.Events.Run::Main", 15},
      {"structures", "Programs.Copies.Structures::Run", 51},
      {"sorting", "Programs.Sorting.Run::Main", 3},
      {"queries", "Programs.Queries.Run::Main", 9},
  };
  for (const Program& p : programs) {
    // Standard error is dropped here, so diagnostics cannot disturb the exact comparison of the
    // output.
    RunResult run = RunCilrun(std::string(PROGRAMS_MODULE) + " " + p.entry);
    EXPECT_EQ(run.output, Expected(p.name)) << p.name;
    EXPECT_EQ(run.exit_code, p.exit_code) << p.name;
  }
}

TEST(ProgramsTest, FaultsPrintTypeMessageAndTrace) {
  RunResult run = RunCilrun(std::string(PROGRAMS_MODULE) + " Programs.Faults::Divide", true);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("System.DivideByZeroException"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Programs.Faults::Inner"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Programs.Faults::Divide"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("faults.cs:"), std::string::npos) << run.output;
  // Values of arguments and locals stay out of the trace unless the debug level is raised; their
  // types are there.
  EXPECT_EQ(run.output.find("secret-token"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[00] System.Int32"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[00] System.String"), std::string::npos) << run.output;
  // The same fault at a raised debug level must show the value. This proves that its absence above
  // comes from the level and not from a program that never holds it.
  RunResult raised =
      RunCilrun("--debug 9 " + std::string(PROGRAMS_MODULE) + " Programs.Faults::Divide", true);
  EXPECT_EQ(raised.exit_code, 1);
  EXPECT_NE(raised.output.find("secret-token"), std::string::npos);
}

TEST(ProgramsTest, FaultsUnwindEveryInterpretedFrame) {
  // Each frame the fault leaves is in the trace; the finally block on the way runs unless the
  // handler bypass is on.
  for (bool bypass : {false, true}) {
    RunResult run = RunCilrun(
        std::string(bypass ? "--bypass " : "") + PROGRAMS_MODULE + " Programs.Frames::Uncaught",
        true);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("System.InvalidOperationException: bottom\n"), std::string::npos)
        << run.output;
    // Compares two truth values, so it checks both directions: the text must be there without the
    // bypass and must be gone with it.
    EXPECT_EQ(run.output.find("finally 2") != std::string::npos, !bypass) << run.output;
    // The trace lists the innermost frame first. find returns npos, the largest size_t, for a
    // missing name, so uncaught != npos together with throws < guarded < uncaught also proves that
    // all three names were found.
    size_t throws = run.output.find("Programs.Frames::Throws");
    size_t guarded = run.output.find("Programs.Frames::Guarded");
    size_t uncaught = run.output.find("Programs.Frames::Uncaught");
    EXPECT_NE(uncaught, std::string::npos) << run.output;
    EXPECT_LT(throws, guarded) << run.output;
    EXPECT_LT(guarded, uncaught) << run.output;
  }
}

TEST(ProgramsTest, AFilterThatFaultsLetsTheJudgedExceptionOut) {
  // No interpreted frame takes the exception the faulting filter declined: that exception, not
  // the filter's own fault, leaves the interpreter.
  RunResult run = RunCilrun(std::string(PROGRAMS_MODULE) + " Programs.Frames::JudgedLast", true);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("System.ArgumentException: judged last"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("in filter"), std::string::npos) << run.output;
}

TEST(ProgramsTest, AnInstructionBudgetStopsCodeThatNeverEnds) {
  // `budget` stays a string because it goes both onto the command line and into the expected
  // message. Sum 100000 appears with three budgets: 100000 instructions stop it, while 10000000
  // and 0 let it finish with 5000050000 % 256 = 80.
  const struct {
    const char* budget;
    const char* entry;
    int exit_code;
    bool stopped;
  } cases[] = {
      {"100000", "Programs.Budget::Spin", 1, true},
      {"100000", "Programs.Budget::CatchEverything", 1, true},
      {"100000", "Programs.Budget::InFinally", 1, true},
      {"100000", "Programs.Budget::InFilter", 1, true},
      {"100000", "Programs.Budget::InCallback", 1, true},
      {"100000", "Programs.Budget::Sum 100000", 1, true},
      // Enough for the loop; 0 is no budget at all.
      {"10000000", "Programs.Budget::Sum 100000", 5000050000 % 256, false},
      {"0", "Programs.Budget::Sum 100000", 5000050000 % 256, false},
  };
  for (const auto& c : cases) {
    RunResult run = RunCilrun(
        std::string("--budget ") + c.budget + " " + std::string(PROGRAMS_MODULE) + " " + c.entry,
        true);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.entry << "\n" << run.output;
    // The message must appear exactly when `stopped` is set, so a run that finishes within its
    // budget must not print it either.
    EXPECT_EQ(run.output.find("instruction budget (" + std::string(c.budget) +
                              " instructions) is exhausted") != std::string::npos,
              c.stopped)
        << c.entry << "\n"
        << run.output;
  }
}

TEST(ProgramsTest, AnArrayLimitRefusesLongerArrays) {
  // The limit is inclusive: with 1000, a count of 1000 passes and exits with 1000 % 256 = 232,
  // while 1001 is refused with 255. Without the option 100000 passes and exits with 160.
  const struct {
    const char* arguments;
    const char* count;
    int exit_code;
    const char* output;
  } cases[] = {
      {"--array-limit 1000", "1000", 1000 % 256, ""},
      {"--array-limit 1000", "1001", 255, "out of memory\n"},
      {"", "100000", 100000 % 256, ""},
  };
  for (const auto& c : cases) {
    // Standard error is dropped, so the refusal text in the table has to arrive on standard
    // output.
    RunResult run = RunCilrun(std::string(c.arguments) + " " + std::string(PROGRAMS_MODULE) +
                              " Programs.Budget::Allocate " + c.count);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments << " " << c.count;
    EXPECT_EQ(run.output, c.output) << c.arguments << " " << c.count;
  }
}

TEST(ProgramsTest, EntryPointsTakeStringArguments) {
  // A void method exits with 0; a type or an overload that is not there is a usage error.
  const struct {
    const char* entry;
    const char* output;
    int exit_code;
  } cases[] = {
      {"Programs.Faults::Echo one two", "one|two\n", 0},
      {"Programs.Faults::Echo one", "", 2},
      {"Programs.Nowhere::Run", "", 2},
      {"Programs.Faults", "", 2},
  };
  for (const auto& c : cases) {
    // The usage errors expect empty output because only standard output is kept; exit code 2 sets
    // them apart from the 1 that an uncaught fault gives.
    RunResult run = RunCilrun(std::string(PROGRAMS_MODULE) + " " + c.entry);
    EXPECT_EQ(run.output, c.output) << c.entry;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.entry;
  }
}

TEST(ProgramsTest, InterpretedComparersReachNativeSorts) {
  // The interpreted IComparer<int> orders the native list: descending, so 3 comes first.
  RunResult run = RunCilrun(std::string(PROGRAMS_MODULE) + " Programs.Faults::Sort", true);
  EXPECT_EQ(run.exit_code, 3) << run.output;
}

TEST(ProgramsTest, CheckListsTheReferencesTheHostCannotResolve) {
  // Every test program resolves; the fixture names four members the host does not have, each
  // once, and none of the ones it has (also those inside its generic method).
  RunResult clean = RunCilrun("--check " + std::string(PROGRAMS_MODULE), true);
  EXPECT_EQ(clean.output, "");
  EXPECT_EQ(clean.exit_code, 0);
  // The list is compared as a whole, so its order and the absence of duplicates matter as well as
  // its entries.
  RunResult missing = RunCilrun("--check " + std::string(UNRESOLVED_MODULE));
  EXPECT_EQ(missing.output,
            "unresolved method System.Void System.GC::Collect()\n"
            "unresolved method System.String System.String::Normalize()\n"
            "unresolved type System.IO.FileInfo\n"
            "unresolved method System.Int32 System.IntPtr::get_Size()\n");
  EXPECT_EQ(missing.exit_code, 1);
  // No module named is a usage error, 2; a module that cannot be opened gives 1, the same code as
  // unresolved references.
  EXPECT_EQ(RunCilrun("--check").exit_code, 2);
  EXPECT_EQ(RunCilrun("--check /nonexistent.dll").exit_code, 1);
}

TEST(ProgramsTest, GenericConstructionsNestBoundedly) {
  RunResult nested = RunCilrun(std::string(PROGRAMS_MODULE) + " Programs.Generics::Nested 20");
  EXPECT_EQ(nested.exit_code, 20);
  // A depth far past the bound has to end as an ordinary uncaught exception with exit code 1, not
  // as a crash of the interpreter. Failure messages show only the first 2000 characters, as the
  // trace of such a run can be very long.
  RunResult endless =
      RunCilrun(std::string(PROGRAMS_MODULE) + " Programs.Generics::Nested 100000", true);
  EXPECT_EQ(endless.exit_code, 1);
  // The construction too deep to make leaves its call unresolved.
  EXPECT_NE(endless.output.find("System.MissingMethodException"), std::string::npos)
      << endless.output.substr(0, 2000);
}

TEST(ProgramsTest, QueriesOverQueriesNestBoundedly) {
  RunResult nested = RunCilrun(std::string(PROGRAMS_MODULE) + " Programs.Queries.Run::Nested 500");
  EXPECT_EQ(nested.exit_code, 7);
  // 500 levels must work and 200000 must be refused with an exception that a program can see, so
  // any change to the nesting bound has to stay between the two.
  RunResult endless =
      RunCilrun(std::string(PROGRAMS_MODULE) + " Programs.Queries.Run::Nested 200000", true);
  EXPECT_EQ(endless.exit_code, 1);
  EXPECT_NE(endless.output.find("System.InvalidOperationException: The query nests too deeply."),
            std::string::npos)
      << endless.output.substr(0, 2000);
}

TEST(ProgramsTest, GenericMethodInstantiationsNestBoundedly) {
  RunResult nested =
      RunCilrun(std::string(PROGRAMS_MODULE) + " Programs.GenericMethods::Expand 20");
  EXPECT_EQ(nested.exit_code, 20);
  RunResult endless = RunCilrun(
      "--verbose " + std::string(PROGRAMS_MODULE) + " Programs.GenericMethods::Expand 100000",
      true);
  EXPECT_EQ(endless.exit_code, 1);
  // The instantiation too deep to make leaves its call unresolved.
  EXPECT_NE(endless.output.find("System.MissingMethodException"), std::string::npos)
      << endless.output.substr(0, 2000);
  // Besides the exception, the verbose run must name the method whose instantiation went too deep.
  EXPECT_NE(endless.output.find("::Deep is instantiated over"), std::string::npos)
      << endless.output.substr(0, 2000);
}

TEST(ProgramsTest, HandlerBypassKeepsNormalExitsThroughFinallyBlocks) {
  // using, foreach disposal, iterator finally blocks, and break and continue out of try blocks.
  for (const Program& p : {Program{"collections", "Programs.Collections::Run", 285 % 256},
                           Program{"idioms", "Programs.Idioms::Run", 30}}) {
    RunResult run = RunCilrun("--bypass " + std::string(PROGRAMS_MODULE) + " " + p.entry);
    EXPECT_EQ(run.output, Expected(p.name)) << p.name;
    EXPECT_EQ(run.exit_code, p.exit_code) << p.name;
  }
}

TEST(ProgramsTest, HandlerBypassLetsFaultsOut) {
  // The same entry point runs twice: its handler takes the fault and leads to 7, while under the
  // bypass the fault passes that handler and ends the run with 1, as an uncaught one does.
  RunResult normal = RunCilrun(std::string(PROGRAMS_MODULE) + " Programs.Faults::Caught");
  EXPECT_EQ(normal.exit_code, 7);
  RunResult bypassed =
      RunCilrun("--bypass " + std::string(PROGRAMS_MODULE) + " Programs.Faults::Caught");
  EXPECT_EQ(bypassed.exit_code, 1);
}

}  // namespace
