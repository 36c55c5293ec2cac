#include "gui/rows/descriptions.h"

namespace mcd::gui {

const DescriptionMap TABLE_DESCRIPTIONS = {
    {"engine", "Name des bei VirusTotal aufgeführten Prüfprodukts."},
    {"result", "Wörtliche Erkennungsbezeichnung des Herstellers."},
    {"category_de", "Von VirusTotal vereinheitlichte Ergebniskategorie."},
    {"version", "Vom Hersteller gemeldete Engine-Version."},
    {"update", "Stand der verwendeten Erkennungsdaten."},
    {"status", "Lesbare Einordnung des aktuellen Ergebnisses."},
};

const DescriptionMap FOLDER_TABLE_DESCRIPTIONS = {
    {"status", "Aktueller VirusTotal-Status für diesen eindeutigen SHA-256."},
    {"file", "Name der ersten gefundenen EXE-Datei mit diesem SHA-256."},
    {"path", "Relativer Pfad der repräsentativen Datei im gewählten Ordner."},
    {"paths", "Anzahl gefundener Pfade mit identischem SHA-256."},
    {"warnings", "Summe der Kategorien malicious und suspicious."},
    {"findings",
     "Bei einem Befund: Hersteller beziehungsweise Prüfsoftware aus VirusTotal und deren "
     "Erkennungsbezeichnung."},
    {"engines", "Anzahl der im VirusTotal-Bericht aufgeführten Engines."},
    {"uploaded", "Zeigt, ob die App diese unbekannte Datei hochgeladen hat."},
    {"signature", "Lokal ermittelter Windows-Signaturstatus."},
    {"sha256",
     "Verkürzte Anzeige des lokal berechneten SHA-256; vollständig im Laufstand und nach Doppelklick im "
     "Einzelbericht."},
};

const DescriptionMap WEBSITE_TABLE_DESCRIPTIONS = {
    {"file", "Name der repräsentativen EXE-Datei aus dem Webseitenlauf."},
    {"findings",
     "VirusTotal-Befunde mit Prüfsoftware und Erkennung; sonst Kein Befund oder Kein Bericht. Doppelklick "
     "öffnet "
     "bei Befund den VT-Bericht."},
    {"uploaded", "Zeigt, ob die App diese Datei wegen VT-Unbekannt hochgeladen hat."},
    {"source_url", "Aussagekräftige Ausgangsquelle des EXE-Links auf der Website."},
    {"status", "Interne Laufstatusinformation für die Zeile."},
    {"sha256", "Vollständiger SHA-256 des verarbeiteten Datei-Hashes."},
    {"warnings", "Anzahl der VirusTotal-Meldungen für diese Datei."},
};

}  // namespace mcd::gui
