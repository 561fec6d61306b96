#!/usr/bin/python3
"""Writes the invented name lists of data/terivane/ (Females.txt, Males.txt,
Surnames.txt): names put together from syllables by a seeded generator, so
the same lists come out on every run and none is taken from a real list."""

import random
import sys
from pathlib import Path

ONSETS = ["b", "br", "d", "dr", "f", "g", "gr", "h", "j", "k", "kl", "l", "m", "n", "p", "pr", "r", "s",
          "st", "t", "tr", "v", "w", "z", "th", "sh", "ch"]
VOWELS = ["a", "e", "i", "o", "u", "ai", "ea", "io", "ou", "y"]
CODAS = ["", "", "", "n", "r", "l", "s", "th", "m", "nd", "rk", "st"]
FEMALE_ENDINGS = ["a", "ia", "elle", "ine", "ora", "ette", "is", "yn"]
MALE_ENDINGS = ["o", "an", "el", "or", "us", "ric", "ian", "en"]
SURNAME_ENDINGS = ["son", "ley", "ford", "wick", "ton", "berg", "man", "ridge", "well", "ham", "by", "sted"]


def syllable(rng):
    return rng.choice(ONSETS) + rng.choice(VOWELS) + rng.choice(CODAS)


def name(rng, endings, syllables):
    text = "".join(syllable(rng) for _ in range(syllables)) + rng.choice(endings)
    return text[:1].upper() + text[1:]


def make(rng, endings, count, low, high):
    names = []
    seen = set()
    while len(names) < count:
        n = name(rng, endings, rng.randint(low, high))
        if n not in seen and len(n) <= 12:
            seen.add(n)
            names.append(n)
    return names


def main(folder):
    rng = random.Random(20261216)
    lists = {
        "Females.txt": make(rng, FEMALE_ENDINGS, 400, 1, 2),
        "Males.txt": make(rng, MALE_ENDINGS, 400, 1, 2),
        "Surnames.txt": make(rng, SURNAME_ENDINGS, 800, 1, 2),
    }
    for file, names in lists.items():
        (Path(folder) / file).write_text("\n".join(names) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else str(Path(__file__).resolve().parents[2] / "data" / "terivane"))
