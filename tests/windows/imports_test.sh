#!/usr/bin/env bash
# The Windows executable must run on a bare Windows: every DLL it imports is
# one of Windows' own, none of the compiler's (libstdc++, libgcc, winpthread).
# (api-ms-win-core-synch-l1-2-0.dll, where WaitOnAddress is, is the name
# under which Windows 8 and later hand out their own kernelbase.dll.)
# Usage: imports_test.sh path/to/objdump path/to/nalvex.exe
set -euo pipefail
objdump=$1
exe=$2
dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
if [ -z "$dlls" ]; then
  echo "no imports found in $exe"
  exit 1
fi
bad=0
while read -r dll; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll | api-ms-win-core-synch-l1-2-0.dll | user32.dll | \
      advapi32.dll | ntdll.dll)
      echo "ok     $dll" ;;
    *)
      echo "FAILED $dll is not part of Windows"
      bad=1 ;;
  esac
done <<<"$dlls"
exit "$bad"
