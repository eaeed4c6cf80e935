// Numbers in the interface language, and the plural form a count takes in it.

const numberFormats = new Map<string, Intl.NumberFormat>();
const pluralRules = new Map<string, Intl.PluralRules>();

function numberLocale(lang: string): string {
  return lang === "nl" ? "nl-NL" : "en-US";
}

export function formatNumber(n: number, lang = "en"): string {
  const locale = numberLocale(lang);
  let format = numberFormats.get(locale);
  if (format === undefined) {
    format = new Intl.NumberFormat(locale, { maximumFractionDigits: 3 });
    numberFormats.set(locale, format);
  }
  return format.format(n);
}

/** The plural category of `n` in the language ("one", "other", …), by the locale's rules. */
export function pluralCategory(n: number, lang = "en"): Intl.LDMLPluralRule {
  const locale = numberLocale(lang);
  let rules = pluralRules.get(locale);
  if (rules === undefined) {
    rules = new Intl.PluralRules(locale);
    pluralRules.set(locale, rules);
  }
  return rules.select(n);
}
