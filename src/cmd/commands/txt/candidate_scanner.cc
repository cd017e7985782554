#include "cmd/commands/txt/candidate_scanner.h"

#include <hs/hs.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "cmd/commands/txt/superset_pattern.h"
#include "platform/shared_library.h"

namespace qov::cmd::txt {

// The vectorscan functions called (outside the unnamed namespace, since Database holds one).
struct HsApi {
  decltype(&hs_valid_platform) valid_platform;
  decltype(&hs_compile_multi) compile_multi;
  decltype(&hs_free_compile_error) free_compile_error;
  decltype(&hs_expression_info) expression_info;
  decltype(&hs_free_database) free_database;
  decltype(&hs_alloc_scratch) alloc_scratch;
  decltype(&hs_free_scratch) free_scratch;
  decltype(&hs_scan) scan;
};

namespace {

// The process's table, opened on the first call; nothing when the library is missing, lacks a
// function or cannot run on this processor.
const HsApi* Hs() {
  static const std::optional<HsApi> api = []() -> std::optional<HsApi> {
    auto library = platform::SharedLibrary::Open("libhs.so.5");
    if (!library) return std::nullopt;
    HsApi table{};
    library->Resolve("hs_valid_platform", table.valid_platform);
    library->Resolve("hs_compile_multi", table.compile_multi);
    library->Resolve("hs_free_compile_error", table.free_compile_error);
    library->Resolve("hs_expression_info", table.expression_info);
    library->Resolve("hs_free_database", table.free_database);
    library->Resolve("hs_alloc_scratch", table.alloc_scratch);
    library->Resolve("hs_free_scratch", table.free_scratch);
    library->Resolve("hs_scan", table.scan);
    if (!library->missing().empty() || table.valid_platform() != HS_SUCCESS) return std::nullopt;
    return table;
  }();
  return api ? &*api : nullptr;
}

// The ids of the patterns compiled: the rewritten expression alone, or, with a leading run,
// once followed by a byte outside the run and once by the end of the text.
enum PatternId : unsigned { kWhole, kAfterRunEnd, kAtTextEnd };

// Stores where the match of the expression proper ends in the reversed text.
int OnMatch(unsigned id, unsigned long long /*from*/, unsigned long long to, unsigned /*flags*/,
            void* context) {
  static_cast<std::vector<std::size_t>*>(context)->push_back(static_cast<std::size_t>(to) -
                                                             (id == kAfterRunEnd ? 1 : 0));
  return 0;
}

// `text` read backwards into `out`, eight bytes at a time.
void Reverse(std::string_view text, std::string& out) {
  out.resize(text.size());
  const char* src = text.data() + text.size();
  char* dst = out.data();
  std::size_t n = text.size();
  for (; n >= 8; n -= 8, src -= 8, dst += 8) {
    std::uint64_t word;
    std::memcpy(&word, src - 8, 8);
    word = __builtin_bswap64(word);
    std::memcpy(dst, &word, 8);
  }
  while (n-- > 0) *dst++ = *--src;
}

}  // namespace

struct CandidateScanner::Database {
  const HsApi* api;
  hs_database_t* db = nullptr;
  hs_scratch_t* scratch = nullptr;
  ~Database() {
    if (scratch != nullptr) api->free_scratch(scratch);
    if (db != nullptr) api->free_database(db);
  }
};

std::unique_ptr<CandidateScanner> CandidateScanner::Make(std::string_view re2_pattern,
                                                         bool lone_run) {
  std::optional<ReversedPattern> reversed = ReversedSupersetPattern(re2_pattern);
  if (!reversed || (reversed->only_run && !lone_run)) return nullptr;
  const HsApi* api = Hs();
  if (api == nullptr) return nullptr;
  std::vector<std::string> patterns;
  std::vector<unsigned> ids;
  if (reversed->leading_run.none()) {
    patterns = {reversed->pattern};
    ids = {kWhole};
  } else {
    patterns = {reversed->pattern + reversed->outside_run, reversed->pattern + "\\z"};
    ids = {kAfterRunEnd, kAtTextEnd};
  }
  std::vector<const char*> expressions;
  std::size_t width = 0;
  for (const std::string& p : patterns) {
    expressions.push_back(p.c_str());
    hs_expr_info_t* info = nullptr;
    hs_compile_error_t* error = nullptr;
    if (api->expression_info(p.c_str(), 0, &info, &error) != HS_SUCCESS) {
      api->free_compile_error(error);
      return nullptr;
    }
    width =
        std::max<std::size_t>(width, info->max_width == UINT_MAX ? kUnbounded : info->max_width);
    std::free(info);  // allocated with malloc, vectorscan's default
  }
  const std::vector<unsigned> flags(patterns.size(), 0);
  auto db = std::make_unique<Database>(Database{api});
  hs_compile_error_t* error = nullptr;
  if (api->compile_multi(expressions.data(), flags.data(), ids.data(),
                         static_cast<unsigned>(patterns.size()), HS_MODE_BLOCK, nullptr, &db->db,
                         &error) != HS_SUCCESS) {
    api->free_compile_error(error);
    return nullptr;
  }
  if (api->alloc_scratch(db->db, &db->scratch) != HS_SUCCESS) return nullptr;
  return std::unique_ptr<CandidateScanner>(new CandidateScanner(std::move(db), *reversed, width));
}

CandidateScanner::CandidateScanner(std::unique_ptr<Database> db, const ReversedPattern& pattern,
                                   std::size_t width)
    : db_(std::move(db)), leading_run_(pattern.leading_run), width_(width) {}
CandidateScanner::~CandidateScanner() = default;

bool CandidateScanner::Starts(std::string_view text, std::size_t from,
                              std::vector<std::size_t>& out) {
  out.clear();
  const std::string_view part = text.substr(from);
  Reverse(part, reversed_);
  if (db_->api->scan(db_->db, reversed_.data(), static_cast<unsigned>(reversed_.size()), 0,
                     db_->scratch, OnMatch, &out) != HS_SUCCESS) {
    return false;
  }
  // An end k bytes into the reversed text is a start k bytes before the text's end; the ends
  // come in ascending order, so the starts come descending.
  for (std::size_t& end : out) end = text.size() - end;
  std::reverse(out.begin(), out.end());
  // With a leading run, the two patterns' reports at the text's end may come either way round.
  if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
  return true;
}

}  // namespace qov::cmd::txt
