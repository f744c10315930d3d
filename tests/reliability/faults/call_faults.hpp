// The part of a faulty upgrade that every host shares: the stand-ins that
// take the place of the entries of a host's call table, the counting, the
// fault the environment asks for and the log of the calls. Each host's
// faulty program keeps only its table and its way to end.
//   ZELQ_CALL_FAULT="NAME N ERROR"  fails the Nth call NAME with ERROR (a
//                                   number: errno, or GetLastError's);
//   ZELQ_CALL_FAULT="NAME N end"    ends the process at the Nth call NAME,
//                                   as a kill would, with status 240;
//   ZELQ_CALL_LOG=FILE              writes every call made, in order, one a
//                                   line, as the program ends: its name, and
//                                   1 where it may have changed the tree, 0
//                                   where it only looked or spoke;
//   ZELQ_CALL_CODES="E1 E2 ..."     prints, for each error, the DOS codes the
//                                   host gives it elsewhere, on a write, on
//                                   a read and on a flush, one error a line,
//                                   and ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace zelq::faults {

using CallArguments = std::uintptr_t[6];

constexpr int kEndedAtACall = 240;

// What a host gives: whether the calling thread's calls count, how its
// failing call tells its error, how the process ends at once, the name of
// the call that ends the program, whether a call (by its place and its
// arguments) may change the tree, and the
// codes its table gives an error: elsewhere, on a write, on a read, on a flush.
struct Host {
  bool (*counts)();
  void (*setError)(unsigned long error);
  [[noreturn]] void (*end)(int status);
  const char* exitCall;
  bool (*changes)(int call, const CallArguments& arguments);
  void (*codes)(unsigned long error, int (&codes)[4]);
};

// The next call's place in the order of the names; a steady call has no
// failure to answer, only an end.
int Register(bool steady);

// Takes the fault and the log from the environment, for the calls named
// `names` in the order they were registered, and runs the upgrade; status 2
// for a fault that names no call, no number or no error, or an error for a
// steady call.
int RunUpgrade(std::span<const char* const> names, const Host& host);

// Counts the call; true when it is the one to fail, its error set. Ends the
// process at the one to end at: nothing more reaches the disk, what was
// written stays.
bool Due(int call, const CallArguments& arguments);

// A call's first arguments, for the host to tell whether the call may change
// the tree (a file's descriptor from the terminal's, an open for reading
// from one that makes or writes): numbers and handles as they are, anything
// else 0.
template <typename Type>
std::uintptr_t ArgumentOf(Type argument) {
  if constexpr (std::is_integral_v<Type> || std::is_pointer_v<Type>)
    return (std::uintptr_t)(argument);
  else
    return 0;
}

template <typename... Given>
void ArgumentsOf(CallArguments& arguments, Given... given) {
  std::size_t at = 0;
  ((at < 6 ? void(arguments[at++] = ArgumentOf(given)) : void()), ...);
}

// The program's end counted, and the log written: for the host's stand-in
// of that call, before the system's own.
void Exiting();

// An entry's function type, plain: without the C library's noexcept, which
// every stand-in has, and without its attributes (nonnull, access), which a
// template argument would drop with a warning.
template <typename Result, typename... Arguments, bool kNoexcept>
auto Plain(Result (*)(Arguments...) noexcept(kNoexcept)) -> Result (*)(Arguments...);

// An entry's stand-in: its place among the calls, and what it answers when
// it fails. `Original` is the table as the system set it. noexcept, as the
// system's calls are, so that it takes the place of either kind.
template <auto& Original, auto Entry, typename Function>
struct Faulty;

template <auto& Original, auto Entry, typename Result, typename... Arguments>
struct Faulty<Original, Entry, Result (*)(Arguments...)> {
  static inline int call = -1;
  static inline Result failure{};
  static Result Run(Arguments... arguments) noexcept {
    CallArguments given{};
    ArgumentsOf(given, arguments...);
    if (Due(call, given)) return failure;
    return (Original.*Entry)(arguments...);
  }
};

template <auto& Original, auto Entry, typename Function>
struct Steady;

template <auto& Original, auto Entry, typename Result, typename... Arguments>
struct Steady<Original, Entry, Result (*)(Arguments...)> {
  static inline int call = -1;
  static Result Run(Arguments... arguments) noexcept {
    CallArguments given{};
    ArgumentsOf(given, arguments...);
    Due(call, given);
    return (Original.*Entry)(arguments...);
  }
};

// The entry of `table` replaced by its stand-in, the next call registered.
template <auto& Original, auto Entry, typename Table, typename Failure>
void Fail(Table& table, Failure failure) {
  using Stand = Faulty<Original, Entry, decltype(Plain(Original.*Entry))>;
  Stand::call = Register(false);
  Stand::failure = failure;
  table.*Entry = Stand::Run;
}

template <auto& Original, auto Entry, typename Table>
void Keep(Table& table) {
  using Stand = Steady<Original, Entry, decltype(Plain(Original.*Entry))>;
  Stand::call = Register(true);
  table.*Entry = Stand::Run;
}

}  // namespace zelq::faults
