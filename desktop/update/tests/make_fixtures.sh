#!/usr/bin/env bash
# Makes the update tests' fixtures in OUT, fresh each run and never shipped: a
# TLS certificate for 127.0.0.1, two minisign key pairs, packages (good, one
# byte flipped, one with a "../x" entry) and their signatures.
# Usage: make_fixtures.sh OUT
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -keyout tls.key -out tls.crt -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
minisign -G -W -p good.pub -s good.key >/dev/null
minisign -G -W -p other.pub -s other.key >/dev/null

# The new version's program only reports that it was started.
mkdir -p pkg
printf '#!/bin/sh\necho started >"$QUORVANTA_TEST_STARTED"\n' >pkg/quorvanta
chmod 755 pkg/quorvanta
echo "engine 1.2.0" >pkg/quorvanta-engine
mkdir -p pkg/licences && echo "text" >pkg/licences/README
tar -C pkg -czf good.tar.gz quorvanta quorvanta-engine licences

# Every bit of the middle byte turned over: a byte written over with a fixed value was the same byte in one
# package of 256 (the archive's time stamps change it each run), and that package passed as good.
python3 - <<'PY'
data = bytearray(open("good.tar.gz", "rb").read())
data[len(data) // 2] ^= 0xFF
open("flipped.tar.gz", "wb").write(data)
PY

python3 - <<'PY'
import io, tarfile
with tarfile.open("escape.tar.gz", "w:gz") as t:
    t.add("pkg/quorvanta", arcname="quorvanta")
    data = b"escaped"
    info = tarfile.TarInfo("../x")
    info.size = len(data)
    t.addfile(info, io.BytesIO(data))
PY

comment="quorvanta 1.2.0 linux-x86_64"
minisign -S -s good.key -m good.tar.gz -x good.minisig -t "$comment" >/dev/null
minisign -S -l -s good.key -m good.tar.gz -x legacy.minisig -t "$comment" >/dev/null
cp good.minisig flipped.minisig
minisign -S -s other.key -m good.tar.gz -x other.minisig -t "$comment" >/dev/null
minisign -S -s good.key -m good.tar.gz -x comment.minisig -t "quorvanta 1.0.0 linux-x86_64" >/dev/null
minisign -S -s good.key -m escape.tar.gz -x escape.minisig -t "$comment" >/dev/null
