#!/usr/bin/python3
"""Reads every card in a folder (as vdirsyncer left it) with python3-vobject
and prints what they hold as JSON, so that a test can check the address book
through a client that shares no code with Karvel. A card vobject cannot read
ends the run with an error."""
import hashlib
import json
import os
import sys

import vobject


def texts(card, name):
    return [str(p.value) for p in card.contents.get(name, [])]


def main(folder):
    cards = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".vcf"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8", newline="") as f:
            card = vobject.readOne(f.read(), validate=True)
        photos = []
        for photo in card.contents.get("photo", []):
            data = photo.value if isinstance(photo.value, bytes) else photo.value.encode()
            photos.append(hashlib.sha256(data).hexdigest())
        categories = []
        for c in card.contents.get("categories", []):
            categories.extend(c.value if isinstance(c.value, list) else [c.value])
        n = card.n.value if "n" in card.contents else None
        cards.append({
            "uid": card.uid.value if "uid" in card.contents else "",
            "fn": card.fn.value,
            "n": [n.family, n.given] if n else [],
            "tel": texts(card, "tel"),
            "email": texts(card, "email"),
            "org": [";".join(o.value) for o in card.contents.get("org", [])],
            "note": texts(card, "note"),
            "bday": texts(card, "bday"),
            "categories": categories,
            "photos": photos,
        })
    json.dump(cards, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
