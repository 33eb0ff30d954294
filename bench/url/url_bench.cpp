// Benchmarks of the URL parser.
//
// Scaling: a data: URL, a path of "../" segments and a long query, each at
// lengths growing by 10x. The "per_byte" counter is the time per input byte;
// linear-time parsing keeps it flat across lengths.
//
// Throughput: a few hundred URLs like the ones the window sees (portal pages,
// Google sign-in redirects with long queries, gstatic assets), parsed by this
// library, by GLib's g_uri_parse and by libcurl's curl_url. The last two parse
// RFC 3986, not the URL Standard: they are only a speed reference. The ratio
// ours / fastest reference is printed at the end (below 1 means faster).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace {

// ---- scaling ---------------------------------------------------------------

void run_scaling(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    auto u = url::parse(input);
    if (!u) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(u);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
  state.counters["per_byte"] =
      benchmark::Counter(static_cast<double>(input.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Scaling_DataUrl(benchmark::State& state) {
  std::string input = "data:text/plain;base64,";
  const auto n = static_cast<std::size_t>(state.range(0));
  input.reserve(input.size() + n);
  for (std::size_t i = 0; i < n; ++i) input += "QUJDRA=="[i % 8];
  run_scaling(state, input);
}
// 10 MiB / 1000 up to 10 MiB in 10x steps.
BENCHMARK(BM_Scaling_DataUrl)->Arg(10486)->Arg(104858)->Arg(1048576)->Arg(10485760)->Unit(benchmark::kMillisecond);

void BM_Scaling_DotDotPath(benchmark::State& state) {
  std::string input = "https://tavrinai.com/a/b/c/";
  for (std::int64_t i = 0; i < state.range(0); ++i) input += "../";
  run_scaling(state, input);
}
// 100 to 100,000 segments in 10x steps.
BENCHMARK(BM_Scaling_DotDotPath)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Scaling_Query(benchmark::State& state) {
  std::string input = "https://tavrinai.com/search?";
  const auto n = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; input.size() < n + 28; ++i) input += i % 7 == 0 ? "&k=v%20w" : "x";
  run_scaling(state, input);
}
// 1 MiB / 1000 up to 1 MiB in 10x steps.
BENCHMARK(BM_Scaling_Query)->Arg(1049)->Arg(10486)->Arg(104858)->Arg(1048576)->Unit(benchmark::kMillisecond);

// ---- throughput ------------------------------------------------------------

// Deterministic pseudo-random numbers so every run sees the same set.
struct Lcg {
  std::uint64_t s = 0x9E3779B97F4A7C15ULL;
  std::uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(s >> 33);
  }
  std::string token(std::size_t n, const char* alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") {
    const std::string_view a(alphabet);
    std::string t;
    for (std::size_t i = 0; i < n; ++i) t += a[next() % a.size()];
    return t;
  }
};

// Appends each piece to s (avoids chains of operator+ on temporaries).
template <typename... Pieces>
void add(std::string& s, const Pieces&... pieces) {
  (s.append(pieces), ...);
}

const std::vector<std::string>& realistic_urls() {
  static const std::vector<std::string> urls = [] {
    std::vector<std::string> v;
    Lcg r;
    const char* sections[] = {"courses", "lessons", "assignments", "grades", "messages", "calendar", "profile"};
    for (int i = 0; i < 150; ++i) {
      std::string u = "https://tavrinai.com/";
      add(u, sections[r.next() % 7], "/", std::to_string(r.next() % 100000));
      if (r.next() % 2) add(u, "/unit-", std::to_string(r.next() % 40), "/", r.token(8));
      if (r.next() % 3 == 0) add(u, "?tab=notes&lang=ar&page=", std::to_string(r.next() % 20));
      if (r.next() % 5 == 0) add(u, "#section-", std::to_string(r.next() % 9));
      v.push_back(std::move(u));
    }
    for (int i = 0; i < 100; ++i) {
      std::string u;
      if (i % 4 == 0) {
        add(u, "https://accounts.google.com/v3/signin/identifier?continue=https%3A%2F%2Faccounts.google.com%2Fo%2F",
            "oauth2%2Fauth%3Fclient_id%3D", r.token(40), "%26state%3D", r.token(48),
            "&flowName=GeneralOAuthFlow&dsh=S", std::to_string(r.next()), "%3A", r.token(24), "&ifkv=", r.token(80),
            "&theme=glif&ddm=0");
      } else {
        add(u, "https://accounts.google.com/o/oauth2/v2/auth?client_id=", std::to_string(100000000 + r.next()), "-",
            r.token(32, "abcdefghijklmnopqrstuvwxyz0123456789"),
            ".apps.googleusercontent.com&redirect_uri=https%3A%2F%2Ftavrinai.com%2Fauth%2Fgoogle%2Fcallback",
            "&response_type=code&scope=openid%20email%20profile&access_type=online&state=", r.token(64), "&nonce=",
            r.token(32), "&prompt=select_account&include_granted_scopes=true");
      }
      v.push_back(std::move(u));
    }
    const char* hosts[] = {"fonts.gstatic.com", "www.gstatic.com", "ssl.gstatic.com", "lh3.gstatic.com"};
    for (int i = 0; i < 100; ++i) {
      std::string u = "https://";
      u += hosts[r.next() % 4];
      switch (r.next() % 3) {
        case 0:
          add(u, "/s/roboto/v30/", r.token(22), ".woff2");
          break;
        case 1:
          add(u, "/images/branding/product/1x/", r.token(10), "_32dp.png");
          break;
        default:
          add(u, "/_/mss/boq-identity/_/js/k=boq-identity.AccountsSignInUi.en.", r.token(11), ".es5.O/am=",
              r.token(30), "/d=1/rs=", r.token(34), "/m=identifierview");
          break;
      }
      v.push_back(std::move(u));
    }
    return v;
  }();
  return urls;
}

std::int64_t total_bytes(const std::vector<std::string>& urls) {
  std::int64_t n = 0;
  for (const auto& u : urls) n += static_cast<std::int64_t>(u.size());
  return n;
}

void BM_Throughput_Ours(benchmark::State& state) {
  const auto& urls = realistic_urls();
  for (auto _ : state) {
    for (const auto& s : urls) {
      auto u = url::parse(s);
      benchmark::DoNotOptimize(u);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total_bytes(urls));
}
// Repeated, and compared by the median, because a shared machine is noisy.
BENCHMARK(BM_Throughput_Ours)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_Throughput_GLib_g_uri_parse(benchmark::State& state) {
  const auto& urls = realistic_urls();
  for (auto _ : state) {
    for (const auto& s : urls) {
      GUri* u = g_uri_parse(s.c_str(), G_URI_FLAGS_NONE, nullptr);
      benchmark::DoNotOptimize(u);
      if (u != nullptr) g_uri_unref(u);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total_bytes(urls));
}
BENCHMARK(BM_Throughput_GLib_g_uri_parse)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_Throughput_Curl_curl_url(benchmark::State& state) {
  const auto& urls = realistic_urls();
  CURLU* h = curl_url();
  for (auto _ : state) {
    for (const auto& s : urls) {
      const CURLUcode rc = curl_url_set(h, CURLUPART_URL, s.c_str(), 0);
      benchmark::DoNotOptimize(rc);
    }
  }
  curl_url_cleanup(h);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total_bytes(urls));
}
BENCHMARK(BM_Throughput_Curl_curl_url)->Repetitions(7)->ReportAggregatesOnly(true);

// Console output as usual, and the throughput times kept for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration)
        cpu_ns_[run.benchmark_name()] = run.GetAdjustedCPUTime();
      else if (run.aggregate_name == "median")
        cpu_ns_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratio() const {
    auto get = [&](const char* name) {
      const auto it = cpu_ns_.find(name);
      return it == cpu_ns_.end() ? -1.0 : it->second;
    };
    const double ours = get("BM_Throughput_Ours");
    const double glib = get("BM_Throughput_GLib_g_uri_parse");
    const double curl = get("BM_Throughput_Curl_curl_url");
    if (ours <= 0 || glib <= 0 || curl <= 0) return;
    const double fastest = std::min(glib, curl);
    std::printf("\nThroughput on %zu URLs (median CPU time per set): ours %.1f us, g_uri_parse %.1f us, curl_url %.1f us\n",
                realistic_urls().size(), ours / 1e3, glib / 1e3, curl / 1e3);
    std::printf("Ratio ours / fastest reference (%s): %.2f\n", glib <= curl ? "g_uri_parse" : "curl_url",
                ours / fastest);
  }

 private:
  std::map<std::string, double> cpu_ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio();
  benchmark::Shutdown();
  return 0;
}
