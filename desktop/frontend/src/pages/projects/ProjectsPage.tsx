// Placeholder until this page is built.
import { useTranslate } from "../../i18n/hooks";

export default function ProjectsPage() {
  const t = useTranslate();
  return <h1 className="text-xl font-semibold">{t("nav.projects")}</h1>;
}
