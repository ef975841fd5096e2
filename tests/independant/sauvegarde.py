#!/usr/bin/python3
"""Independent reader and writer of TALMEK Flotix backup files, for format checks.

Written only from the file format: PBKDF2-HMAC-SHA-256 (hashlib) and AES-256-GCM (Debian's
python3-cryptography), JSON from the standard library.

  sauvegarde.py chiffrer PHRASE CONTENU.json SORTIE [--iterations N] [--version 1|2] [--sans-iterations]
  sauvegarde.py dechiffrer PHRASE FICHIER          (writes the decrypted content to stdout)
"""
import argparse
import base64
import gzip
import hashlib
import json
import os
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def cle(phrase, sel, iterations):
    return hashlib.pbkdf2_hmac("sha256", phrase.encode("utf-8"), bytes(sel), iterations, dklen=32)


def chiffrer(a):
    with open(a.contenu, "rb") as f:
        contenu = f.read()
    json.loads(contenu)  # must be JSON
    sel, iv = os.urandom(16), os.urandom(12)
    clair = gzip.compress(contenu) if a.version == 2 else contenu
    donnees = AESGCM(cle(a.phrase, sel, a.iterations)).encrypt(iv, clair, None)
    c = {"version": a.version, "algorithme": "AES-256-GCM", "kdf": "PBKDF2-SHA-256"}
    if not a.sans_iterations:
        c["iterations"] = a.iterations
    if a.version == 2:
        c["compression"] = "gzip"
    c["sel"] = list(sel)
    c["iv"] = list(iv)
    c["donnees"] = base64.b64encode(donnees).decode("ascii") if a.version == 2 else list(donnees)
    with open(a.sortie, "w", encoding="utf-8") as f:
        json.dump(c, f, indent=2, ensure_ascii=False)


def dechiffrer(a):
    with open(a.fichier, "rb") as f:
        c = json.loads(f.read().decode("utf-8"))
    iterations = c.get("iterations") or 600000
    donnees = c["donnees"]
    donnees = base64.b64decode(donnees, validate=True) if isinstance(donnees, str) else bytes(donnees)
    clair = AESGCM(cle(a.phrase, c["sel"], iterations)).decrypt(bytes(c["iv"]), donnees, None)
    if c.get("compression") == "gzip":
        clair = gzip.decompress(clair)
    sys.stdout.buffer.write(clair)


def main():
    p = argparse.ArgumentParser()
    s = p.add_subparsers(dest="commande", required=True)
    e = s.add_parser("chiffrer")
    e.add_argument("phrase")
    e.add_argument("contenu")
    e.add_argument("sortie")
    e.add_argument("--iterations", type=int, default=600000)
    e.add_argument("--version", type=int, choices=(1, 2), default=1)
    e.add_argument("--sans-iterations", action="store_true")
    d = s.add_parser("dechiffrer")
    d.add_argument("phrase")
    d.add_argument("fichier")
    a = p.parse_args()
    chiffrer(a) if a.commande == "chiffrer" else dechiffrer(a)


if __name__ == "__main__":
    main()
