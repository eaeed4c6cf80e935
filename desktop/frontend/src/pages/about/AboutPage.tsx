// Placeholder until this page is built.
import { useTranslate } from "../../i18n/hooks";

export default function AboutPage() {
  const t = useTranslate();
  return <h1 className="text-xl font-semibold">{t("nav.about")}</h1>;
}
