// Placeholder until this page is built.
import { useTranslate } from "../../i18n/hooks";

export default function OverviewPage() {
  const t = useTranslate();
  return <h1 className="text-xl font-semibold">{t("nav.overview")}</h1>;
}
