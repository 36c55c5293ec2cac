#!/usr/bin/env python3
"""Reads an e-mail draft with Python's own e-mail parser and prints what a mail program would see.

Usage: read_draft.py DRAFT.eml [DRAFT.eml ...]

Prints a JSON array with one object per draft: the header names in order, the decoded values of To, Subject and Date, the
addresses of To, the content type and transfer encoding, the decoded body and every defect the parser
reported. The C++ tests compare this with the texts they put into the draft.
"""

import email
import json
import sys
from email import policy


def read(path: str) -> dict:
    with open(path, "rb") as handle:
        data = handle.read()
    message = email.message_from_bytes(data, policy=policy.default)

    defects = [type(defect).__name__ for defect in message.defects]
    headers = []
    for name, value in message.items():
        headers.append({"name": name, "value": str(value)})
        defects += [f"{name}: {type(defect).__name__}" for defect in getattr(value, "defects", ())]

    to = message["to"]
    addresses = []
    if to is not None:
        addresses = [{"display_name": a.display_name, "addr_spec": a.addr_spec} for a in to.addresses]
    date = message["date"]

    return {
        "header_names": [h["name"] for h in headers],
        "headers": headers,
        "to": None if to is None else str(to),
        "to_addresses": addresses,
        "subject": None if message["subject"] is None else str(message["subject"]),
        "date_timestamp": None if date is None or date.datetime is None else date.datetime.timestamp(),
        "content_type": message.get_content_type(),
        "charset": message.get_content_charset(),
        "transfer_encoding": message.get("content-transfer-encoding"),
        "body": message.get_content(),
        "defects": defects,
    }


def main() -> int:
    json.dump([read(path) for path in sys.argv[1:]], sys.stdout, ensure_ascii=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
