#!/usr/bin/env bash
# brennor-cli under an administrator's signing policy in its fixed place: in a private mount
# namespace, an overlay over the configuration folder's parent holds this test's policy and
# keys, so the machine's own files are never touched. Keys are made here, never kept.
#
#   signing_policy_test.sh BRENNOR_CLI CONFIG_DIR
set -u
cli="${1:?usage: signing_policy_test.sh BRENNOR_CLI CONFIG_DIR}"
config="${2:?usage: signing_policy_test.sh BRENNOR_CLI CONFIG_DIR}"

if [[ "${TB_IN_POLICY_NAMESPACE:-}" != 1 ]]; then
  # Needs root (or a user namespace) for the mounts: a machine without them fails the test.
  own_users=()
  [[ $EUID -eq 0 ]] || own_users=(--map-root-user)
  exec unshare --mount "${own_users[@]}" env TB_IN_POLICY_NAMESPACE=1 bash "$0" "$@"
fi
set -e
mount --make-rprivate /
work=$(mktemp -d)
mount -t tmpfs tmpfs "$work"
mkdir "$work/upper" "$work/work" "$work/files"
parent=$(dirname "$config")
mount -t overlay overlay -o "lowerdir=$parent,upperdir=$work/upper,workdir=$work/work" "$parent"
mkdir -p "$config/trusted-keys"
chmod 0755 "$config" "$config/trusted-keys"
set +e

cd "$work/files"
openssl ecparam -genkey -name prime256v1 -noout -out site-private.pem
openssl pkey -in site-private.pem -pubout -out "$config/trusted-keys/site.pem" 2>/dev/null
openssl ecparam -genkey -name prime256v1 -noout -out user-private.pem
openssl pkey -in user-private.pem -pubout -out user.pem 2>/dev/null
chmod 0644 "$config/trusted-keys/site.pem"
head -c 2000 /dev/urandom > signed.cvok && printf 'CS32' >> signed.cvok
cp signed.cvok unsigned.cvok
cp signed.cvok by-user.cvok
openssl dgst -sha256 -sign site-private.pem -out signed.cvok.sig signed.cvok
openssl dgst -sha256 -sign user-private.pem -out by-user.cvok.sig by-user.cvok

failed=0
# expect NAME EXIT LAST-LINE WRITTEN(yes|no) ARGS...
expect() {
  local name="$1" code="$2" last="$3" written="$4"
  shift 4
  rm -f state.txt
  local out rc=0
  out=$("$cli" --simulate --sim-state state.txt "$@" 2>err.txt) || rc=$?
  local got_last
  got_last=$(printf '%s\n' "$out" | tail -n 1)
  # Readers that hold an image; none without a state file is a failure of its own.
  local holding=missing
  [[ -f state.txt ]] && holding=$(grep -c '^image [1-9]' state.txt || true)
  if [[ "$rc" != "$code" || "$got_last" != "$last" || "$holding" == missing ||
        ("$written" == yes && "$holding" == 0) || ("$written" == no && "$holding" != 0) ]]; then
    echo "FAIL $name: exit $rc (want $code), last line '$got_last' (want '$last'), written: $written"
    sed 's/^/  out: /' <<<"$out"
    sed 's/^/  err: /' err.txt
    failed=1
  else
    echo "ok   $name"
  fi
}

printf 'RequireSignedImages=true\n' > "$config/policy.conf"
expect "unsigned image under the policy" 1 \
  "Unsigned image refused: the policy requires a signature" no flash unsigned.cvok
if ! "$cli" --simulate flash unsigned.cvok 2>/dev/null | grep -qx 'Signature: none'; then
  echo "FAIL the refused unsigned image's signature line"; failed=1
fi
expect "signed by the trusted key" 0 "Download successful!" yes flash signed.cvok
expect "unsigned, every reader" 1 \
  "Unsigned image refused: the policy requires a signature" no --sim-readers 2 flash --all unsigned.cvok
expect "signed by a user's key, user keys allowed" 0 "Download successful!" yes \
  --trusted-key user.pem flash by-user.cvok

printf 'RequireSignedImages=true\nAllowUserKeys=false\n' > "$config/policy.conf"
expect "signed by a user's key the policy forbids" 1 "Signed by a key that is not trusted" no \
  --trusted-key user.pem flash by-user.cvok

# A key file others may write is not trusted: the image it signed is refused, doctor says why.
cp user.pem "$config/trusted-keys/open.pem"
chmod 0666 "$config/trusted-keys/open.pem"
expect "signed by a key others may write" 1 "Signature does not match the image" no flash by-user.cvok
doctor=$("$cli" --simulate doctor 2>&1)
for want in "RequireSignedImages=true, AllowUserKeys=false (from $config/policy.conf)" \
            "site (ECDSA P-256, $config/trusted-keys/site.pem)" \
            "$config/trusted-keys/open.pem: others may write it (mode 0666)"; do
  if ! grep -qF "$want" <<<"$doctor"; then
    echo "FAIL doctor does not say: $want"
    sed 's/^/  doctor: /' <<<"$doctor"
    failed=1
  fi
done
exit "$failed"
