#!/usr/bin/env bash
# Keeps the fault-injection claim true by construction: every C function
# the core library calls must either be wrapped by the fault injector or be
# named below as one that cannot fail the way a file system can. A new call
# that is neither fails this test, and so does a wrapped call the core no
# longer makes.
#
#   every_call_wrapped.sh NM LIBRARY WRAPPED...
set -euo pipefail
nm=$1
library=$2
shift 2
wrapped=("$@")

# Memory, text, the C++ runtime and libcrypto's hashing: nothing here touches
# a file.
not_file_calls=(
  EVP_DigestFinal_ex EVP_DigestInit_ex EVP_DigestUpdate EVP_MD_CTX_free EVP_MD_CTX_new EVP_sha256
  _GLOBAL_OFFSET_TABLE_ _Unwind_Resume __cxa_allocate_exception __cxa_begin_catch __cxa_end_catch
  __cxa_free_exception __cxa_guard_acquire __cxa_guard_release __cxa_pure_virtual __cxa_rethrow __cxa_throw __dynamic_cast __errno_location __gxx_personality_v0 __stack_chk_fail
  __dso_handle __libc_single_threaded __tls_get_addr
  free geteuid madvise malloc memchr memcmp memcpy memmove memset snprintf strcmp strerror strlen
  ceil mmap munmap nanosleep pthread_mutex_lock pthread_mutex_unlock pthread_create pthread_join
)
# ISA-L's Reed-Solomon arithmetic and exclusive or for the recovery data:
# memory only.
# __cpu_model is the compiler's record of the processor's features, read to
# know whether the vector registers' upper halves can be cleared after them
# and whether the portable field may use its vector code
# (__cpu_indicator_init fills it in).
erasure_code_calls=(ec_encode_data ec_encode_data_update ec_init_tables gf_gen_cauchy1_matrix gf_invert_matrix gf_mul xor_gen
                    __cpu_model __cpu_indicator_init)
# Stop signals (stop_signals.cpp) and a program's standard streams
# (standard_streams.cpp), which split, glue and verify never use.
signal_calls=(_Exit eventfd pthread_sigmask raise sigaddset sigemptyset signal signalfd)

# C++ names and the sanitizers' own hooks (in the sanitized build) are left
# out: neither reaches a file.
mapfile -t used < <("$nm" -u --format=just-symbols "$library" | grep -Ev '^(_Z|__asan_|__ubsan_|__lsan_|__sanitizer_)' |
                     sed 's/@.*//' | sort -u)

status=0
in_list() { local name=$1; shift; local item; for item in "$@"; do [[ $item == "$name" ]] && return 0; done; return 1; }
for name in "${used[@]}"; do
  in_list "$name" "${wrapped[@]}" "${not_file_calls[@]}" "${erasure_code_calls[@]}" "${signal_calls[@]}" && continue
  echo "the core calls $name, which the fault injector does not wrap (tests/CMakeLists.txt)" >&2
  status=1
done
for name in "${wrapped[@]}"; do
  in_list "$name" "${used[@]}" && continue
  echo "$name is wrapped, but the core no longer calls it" >&2
  status=1
done
[[ $status == 0 ]] && echo "all ${#wrapped[@]} calls the core makes to the system are wrapped"
exit $status
