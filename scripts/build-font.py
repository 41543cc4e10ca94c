#!/usr/bin/python3
"""Merges the Latin-extended subset of Figtree into the Latin subset: one variable TrueType file.

Both subsets are cut from the same variable font (same units per em, same weight axis, same
glyph names), so a glyph that the Latin file lacks is copied from the Latin-extended file with
its outline, advance, variations (gvar) and code points. fontTools has no merger for variable
fonts; this one works at the table level:
  - glyf, hmtx, gvar and every cmap subtable gain the missing glyphs (appended, so the Latin
    glyph ids and their layout tables stay valid);
  - HVAR is dropped (its store is indexed by glyph id); renderers then take the advance widths'
    variations from the gvar phantom points, which the copied variations carry;
  - GSUB, GPOS and GDEF stay the Latin file's: the added glyphs have no kerning pairs.
Usage: build-font.py LATIN.ttf LATIN_EXT.ttf OUT.ttf
"""
import sys

from fontTools.ttLib import TTFont


def main(latin_path: str, ext_path: str, out_path: str) -> None:
    base = TTFont(latin_path)
    ext = TTFont(ext_path)
    if base["head"].unitsPerEm != ext["head"].unitsPerEm:
        raise SystemExit("build-font: the subsets differ in units per em")
    if [a.axisTag for a in base["fvar"].axes] != [a.axisTag for a in ext["fvar"].axes]:
        raise SystemExit("build-font: the subsets differ in their axes")

    order = list(base.getGlyphOrder())
    present = set(order)
    added = [name for name in ext.getGlyphOrder() if name not in present]

    base_glyf, ext_glyf = base["glyf"], ext["glyf"]
    base_hmtx, ext_hmtx = base["hmtx"], ext["hmtx"]
    base_gvar, ext_gvar = base["gvar"], ext["gvar"]
    for name in added:
        glyph = ext_glyf[name]
        glyph.expand(ext_glyf)
        base_glyf.glyphs[name] = glyph
        base_hmtx.metrics[name] = ext_hmtx.metrics[name]
        if name in ext_gvar.variations:
            base_gvar.variations[name] = ext_gvar.variations[name]
    order.extend(added)
    base.setGlyphOrder(order)
    base_glyf.glyphOrder = order

    # Composite glyphs name their components; every component must now exist.
    for name in added:
        glyph = base_glyf[name]
        if glyph.isComposite():
            for component in glyph.components:
                if component.glyphName not in base_glyf.glyphs:
                    raise SystemExit(f"build-font: {name} needs the missing glyph {component.glyphName}")

    ext_cmap = ext.getBestCmap()
    for table in base["cmap"].tables:
        if not table.isUnicode():
            continue
        for code, name in ext_cmap.items():
            if code in table.cmap:
                continue
            if table.format == 4 and code > 0xFFFF:
                continue
            table.cmap[code] = name

    if "HVAR" in base:
        del base["HVAR"]
    base["maxp"].numGlyphs = len(order)
    base["OS/2"].recalcUnicodeRanges(base)
    base.save(out_path)

    check = TTFont(out_path)
    print(
        f"build-font: {out_path}: {check['maxp'].numGlyphs} glyphs, "
        f"{len(check.getBestCmap())} code points ({len(added)} glyphs from Latin-extended)"
    )


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
