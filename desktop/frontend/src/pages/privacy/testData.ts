// Findings for the Privacy Center tests.
export { awsFinding as finding } from "../../test/findings";
