#!/usr/bin/env python3
"""Reads an e-mail draft with Python's own e-mail parser and prints what a mail program would see.

Usage: read_draft.py DRAFT.eml [DRAFT.eml ...]

Prints a JSON array with one object per draft: the header names in order, the decoded values of To, Subject and Date, the
addresses of To, the content type and transfer encoding, the decoded body (the text part of a multipart
message), the attachments (name, type, size and SHA-256 of the decoded bytes) and every defect the parser
reported. The C++ tests compare this with the texts they put into the draft.
"""

import email
import hashlib
import json
import sys
from email import policy


def read(path: str) -> dict:
    with open(path, "rb") as handle:
        data = handle.read()
    message = email.message_from_bytes(data, policy=policy.default)

    defects = [type(defect).__name__ for defect in message.defects]
    for part in message.walk():
        if part is not message:
            defects += [f"part: {type(defect).__name__}" for defect in part.defects]
    headers = []
    for name, value in message.items():
        headers.append({"name": name, "value": str(value)})
        defects += [f"{name}: {type(defect).__name__}" for defect in getattr(value, "defects", ())]

    to = message["to"]
    addresses = []
    if to is not None:
        addresses = [{"display_name": a.display_name, "addr_spec": a.addr_spec} for a in to.addresses]
    date = message["date"]

    text_part = message.get_body(preferencelist=("plain",)) if message.is_multipart() else message
    attachments = []
    for part in message.iter_attachments():
        data = part.get_content()
        attachments.append({
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "size": len(data),
            "sha256": hashlib.sha256(data).hexdigest(),
        })

    return {
        "header_names": [h["name"] for h in headers],
        "headers": headers,
        "to": None if to is None else str(to),
        "to_addresses": addresses,
        "subject": None if message["subject"] is None else str(message["subject"]),
        "date_timestamp": None if date is None or date.datetime is None else date.datetime.timestamp(),
        "content_type": message.get_content_type(),
        "charset": text_part.get_content_charset(),
        "transfer_encoding": text_part.get("content-transfer-encoding"),
        "body": text_part.get_content(),
        "attachments": attachments,
        "defects": defects,
    }


def main() -> int:
    json.dump([read(path) for path in sys.argv[1:]], sys.stdout, ensure_ascii=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
