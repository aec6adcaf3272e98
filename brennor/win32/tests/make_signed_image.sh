#!/bin/sh
# A firmware image, a key made here (its private half removed at once) and the image's
# signature kept apart from it, for the native window's test of choosing a signature file.
#   make_signed_image.sh DIR
set -eu
dir="$1"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
head -c 296 /dev/urandom >fw.cvok
printf 'N32G' >>fw.cvok
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out site.key 2>/dev/null
openssl pkey -in site.key -pubout -out site.pem
openssl dgst -sha256 -sign site.key -out apart.sig fw.cvok
rm site.key
